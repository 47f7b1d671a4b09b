#pragma once
// Device services of a machine that has none of the devices: no CD/DVD drives, no port access,
// no device manager, no kernel driver. Both machines use them where they have nothing better.
#include "platform/device_manager.h"
#include "platform/kernel_driver.h"
#include "platform/optical_drives.h"
#include "platform/port_io.h"

namespace zelkor::platform {

class NoOpticalDrives final : public OpticalDrives {
 public:
  std::optional<std::vector<std::string>> logicalDriveRoots() const override {
    return std::vector<std::string>{};
  }
  DriveType driveType(const std::string&) const override { return DriveType::NoRoot; }
  OpenedDrive open(const std::string&) override { return {nullptr, kErrorFileNotFound}; }
};

class NoPortIo final : public PortIo {
 public:
  bool ready() const override { return false; }
  std::uint8_t inByte(std::uint16_t) override { return 0xFF; }
  void outByte(std::uint16_t, std::uint8_t) override {}
  std::uint16_t inWord(std::uint16_t) override { return 0xFFFF; }
  void outWord(std::uint16_t, std::uint16_t) override {}
};

class NoDeviceManager final : public DeviceManager {
 public:
  bool available() const override { return false; }
  bool resourcesAvailable() const override { return false; }
  std::optional<std::vector<DeviceProperties>> presentDevices() const override {
    return std::nullopt;
  }
  std::optional<std::vector<IoResource>> allocatedIo(std::string_view) const override {
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> cdromDevices() const override { return std::nullopt; }
  bool removeDevice(std::string_view) override { return false; }
  bool reenumerate(std::string_view) override { return false; }
};

class NoKernelDriver final : public KernelDriverAccess {
 public:
  bool needsInstalledFiles() const override { return false; }
  std::unique_ptr<KernelDriverChannel> open(const std::string&, int& osError) override {
    osError = 2;  // file not found: the driver is not installed
    return nullptr;
  }
};

}  // namespace zelkor::platform
