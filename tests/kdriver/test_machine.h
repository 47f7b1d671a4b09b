/*
 * Supplies a Platform for kernel-driver tests in which clock, system facts, power, store, optical
 * drives and port access come from a SimulatedMachine built with FastConfig. kernelDriver()
 * answers with the scripted FakeKernelDriver and deviceManager() with FakeDevices, and there is no
 * ASPI layer. Tests script drives and open failures through the public driver and devices members,
 * run the engine against the machine, then read back the files opened, the requests sent and the
 * devices removed or re-enumerated.
 */
#pragma once
// A simulated machine (store, system facts, a fast clock) with the scripted kernel driver and
// a small device tree in place of its own.
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/simulated_machine.h"
#include "tests/kdriver/fake_kernel_driver.h"

namespace zelkor::kdriver::testing {

// The class key prefix of the one controller's driver key; presentDevices appends "\\0000" to it.
inline constexpr const char* kIdeClass = "{4D36E96A-E325-11CE-BFC1-08002BE10318}";

// Two CD-ROM devices behind one IDE controller; records removals and re-detections.
class FakeDevices final : public platform::DeviceManager {
 public:
  // One switch for both available() and resourcesAvailable(), so a test can take away all device
  // functions at once.
  bool functions = true;
  // This is mutable because available() is const; it counts the calls, so a test can prove that a
  // path never consulted the device functions.
  mutable int availableAsked = 0;
  std::vector<std::string> removed;
  std::vector<std::string> reenumerated;

  bool available() const override {
    ++availableAsked;
    return functions;
  }
  bool resourcesAvailable() const override { return functions; }
  std::optional<std::vector<platform::DeviceProperties>> presentDevices() const override {
    platform::DeviceProperties controller;
    controller.instanceId = "PCI\\IDE0";
    controller.driverKey = std::string(kIdeClass) + "\\0000";
    return std::vector<platform::DeviceProperties>{controller};
  }
  // Every id gets an empty range list.
  std::optional<std::vector<platform::IoResource>> allocatedIo(std::string_view) const override {
    return std::vector<platform::IoResource>{};
  }
  std::optional<std::vector<std::string>> cdromDevices() const override {
    return std::vector<std::string>{"IDE\\CDROM0", "IDE\\CDROM1"};
  }
  // Removal and re-enumeration always succeed and only record the id, so tests check the order and
  // contents of these lists.
  bool removeDevice(std::string_view id) override {
    removed.emplace_back(id);
    return true;
  }
  bool reenumerate(std::string_view id) override {
    reenumerated.emplace_back(id);
    return true;
  }
};

inline sim::MachineConfig FastConfig(bool nt) {
  sim::MachineConfig config;
  // A million times real time: the longest retry loops pass in milliseconds.
  config.clock.scale = 1e6;
  config.os.family = nt ? platform::OsFamily::WinNT : platform::OsFamily::Win9x;
  return config;
}

class TestMachine final : public platform::Platform {
 public:
  // The fake driver gets the same family flag as the machine's OS family, so the NT or 9x choice
  // stays consistent between the two.
  explicit TestMachine(bool nt) : sim_(FastConfig(nt)), driver(nt) {}

  platform::Clock& clock() override { return sim_.clock(); }
  platform::SystemFacts& systemFacts() override { return sim_.systemFacts(); }
  platform::PowerSource& power() override { return sim_.power(); }
  platform::SystemStore& store() override { return sim_.store(); }
  platform::OpticalDrives& opticalDrives() override { return sim_.opticalDrives(); }
  // aspi() returns null, so nothing under test can take an ASPI path on this machine.
  platform::AspiLayer* aspi() override { return nullptr; }
  platform::PortIo& portIo() override { return sim_.portIo(); }
  platform::PortLibrary& portLibrary() override { return sim_.portLibrary(); }
  platform::DeviceManager& deviceManager() override { return devices; }
  platform::KernelDriverAccess& kernelDriver() override { return driver; }

 private:
  sim::SimulatedMachine sim_;

 public:
  // Public so that tests can script drives and failures before a run and inspect opened and sent
  // after it.
  FakeKernelDriver driver;
  FakeDevices devices;
};

}  // namespace zelkor::kdriver::testing
