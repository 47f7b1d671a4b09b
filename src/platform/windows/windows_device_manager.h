#pragma once
// The device tree of a Windows machine through its device installation functions (setupapi.dll)
// and configuration manager (cfgmgr32.dll), both loaded at run time: a system that lacks either
// library, or one of the functions, has no device manager (or no resource functions) and every
// operation fails quietly. Removing a device and re-enumerating a node need an administrator.
#include <memory>

#include "platform/device_manager.h"

namespace zelkor::platform {

class WindowsDeviceManager final : public DeviceManager {
 public:
  WindowsDeviceManager();
  ~WindowsDeviceManager() override;
  WindowsDeviceManager(const WindowsDeviceManager&) = delete;
  WindowsDeviceManager& operator=(const WindowsDeviceManager&) = delete;

  bool available() const override;
  bool resourcesAvailable() const override;
  std::optional<std::vector<DeviceProperties>> presentDevices() const override;
  std::optional<std::vector<IoResource>> allocatedIo(std::string_view instanceId) const override;
  // The device instance identifiers of the present devices of the CD-ROM interface.
  std::optional<std::vector<std::string>> cdromDevices() const override;
  bool removeDevice(std::string_view deviceId) override;
  bool reenumerate(std::string_view instanceId) override;

  // The system functions, looked up by name when the object is made.
  struct Entries;

 private:
  std::unique_ptr<Entries> entries_;
};

}  // namespace zelkor::platform
