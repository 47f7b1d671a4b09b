#pragma once
// The simulated machine's device tree: its storage controllers with the I/O ports they hold, and
// its CD/DVD drives as CD-ROM devices.
//
// The controllers are the built-in IDE controller of the two legacy channels (when the machine
// has them) and every [[ports.controller]], of the IDE or the SCSI class. A drive belongs to the
// controller whose ports hold its IDE channel; a drive off the IDE bus belongs to the built-in
// one. Removing a drive takes it away from the system (drive letters, ASPI view) while the
// ports still reach it; re-enumerating its controller brings it back. The machine remembers the
// removed drives in its sandbox, when it has one of its own, so a run that ended with drives
// taken away leaves them missing for the next run, as a real system does until it detects them
// again.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_manager.h"
#include "sim/machine_config.h"

namespace zelkor::sim {

class SimOpticalDrives;

// The device identifier of a drive that the machine file names none for, after the pattern the
// system's IDE enumerator uses: the bus, "CdRom" with vendor and product, the drive's position.
std::string DefaultCdromDeviceId(const DriveConfig& drive, std::size_t position);
// Likewise for a [[ports.controller]] at `position` (from 0) among them.
std::string DefaultControllerInstanceId(ControllerClass deviceClass, std::size_t position);
std::string DefaultControllerDescription(ControllerClass deviceClass);

class SimDeviceManager final : public platform::DeviceManager {
 public:
  // `stateFile` keeps the removed devices between runs; none: every run starts with all of them.
  SimDeviceManager(const MachineConfig& config, SimOpticalDrives& drives,
                   std::optional<std::filesystem::path> stateFile);

  bool available() const override { return functions_; }
  bool resourcesAvailable() const override { return functions_ && resourceFunctions_; }
  std::optional<std::vector<platform::DeviceProperties>> presentDevices() const override;
  std::optional<std::vector<platform::IoResource>> allocatedIo(
      std::string_view instanceId) const override;
  std::optional<std::vector<std::string>> cdromDevices() const override;
  bool removeDevice(std::string_view deviceId) override;
  bool reenumerate(std::string_view instanceId) override;

  // Gives back a CD-ROM device taken away, as when the system detects it again by itself (the
  // kernel driver hands the drives back after their reset); false when it is not removed.
  bool restoreDevice(std::string_view deviceId);

  // For tests: whether the device was removed, and how often the device node of `instanceId`
  // was re-enumerated.
  bool removed(std::string_view deviceId) const;
  int reenumerations(std::string_view instanceId) const;

 private:
  struct Controller {
    platform::DeviceProperties properties;
    std::vector<platform::IoResource> io;
  };
  struct Cdrom {
    platform::DeviceProperties properties;
    std::size_t drive = 0;   // its index among the machine's drives
    std::string controller;  // instance id of its controller; empty: none
    bool removalFails = false;
  };

  const Controller* locateController(std::string_view instanceId) const;
  const Cdrom* locatePresentCdrom(std::string_view instanceId) const;
  bool present(const Cdrom& cdrom) const;
  void load();
  void save() const;

  bool functions_;
  bool resourceFunctions_;
  SimOpticalDrives* drives_;
  std::optional<std::filesystem::path> stateFile_;
  std::vector<Controller> controllers_;
  std::vector<Cdrom> cdroms_;
  std::map<std::string, int, std::less<>> reenumerations_;  // by upper-cased instance id
};

}  // namespace zelkor::sim
