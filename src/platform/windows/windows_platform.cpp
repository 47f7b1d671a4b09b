#include "platform/windows/windows_platform.h"

#include <windows.h>

#include "platform/absent_devices.h"
#include "platform/port_library.h"
#include "platform/windows/windows_aspi_layer.h"
#include "platform/windows/windows_device_manager.h"
#include "platform/windows/windows_kernel_driver.h"
#include "platform/windows/windows_optical_drives.h"
#include "platform/windows/windows_port_library.h"

namespace zelkor::platform {

namespace {

// First services of the Windows machine: the build runs, the simulated machine works, and the
// real machine answers as one that offers nothing. Each is replaced by its Win32 implementation.
class UnknownSystemFacts final : public SystemFacts {
 public:
  OsFamily family() const override { return OsFamily::WinNT; }
  std::optional<bool> queryWow64() const override { return std::nullopt; }
  AdministratorsMembership administratorsMembership() const override {
    return {false, false, false, false};
  }
  PrivilegeStep enableShutdownPrivilege() override { return PrivilegeStep::TokenUnavailable; }

 protected:
  bool performRestart() override { return false; }
};

class UnknownPower final : public PowerSource {
 public:
  std::optional<PowerStatus> query() const override { return std::nullopt; }
};

class EmptyStore final : public SystemStore {
 public:
  bool keyExists(std::string_view) const override { return false; }
  bool createKey(std::string_view) override { return false; }
  std::optional<RegistryValue> readValue(std::string_view, std::string_view) const override {
    return std::nullopt;
  }
  bool writeValue(std::string_view, std::string_view, const RegistryValue&) override {
    return false;
  }
  bool deleteValue(std::string_view, std::string_view) override { return false; }
  bool serviceManagerAvailable() const override { return false; }
  std::optional<ServiceEntry> findService(std::string_view) const override { return std::nullopt; }
  bool createService(const ServiceEntry&) override { return false; }
  bool startService(std::string_view) override { return false; }
  bool stopService(std::string_view) override { return false; }
  std::string systemDirectory() const override { return "C:\\WINDOWS\\system32"; }
  std::string tempDirectory() const override { return "C:\\WINDOWS\\TEMP"; }
  std::filesystem::path hostPath(std::string_view systemPath) const override {
    return std::filesystem::path(std::string(systemPath));
  }
};

class WindowsPlatform final : public Platform {
 public:
  Clock& clock() override { return clock_; }
  SystemFacts& systemFacts() override { return facts_; }
  PowerSource& power() override { return power_; }
  SystemStore& store() override { return store_; }
  OpticalDrives& opticalDrives() override { return drives_; }
  AspiLayer* aspi() override { return &aspi_; }
  PortIo& portIo() override { return ports_; }
  PortLibrary& portLibrary() override { return portLibrary_; }
  DeviceManager& deviceManager() override { return devices_; }
  KernelDriverAccess& kernelDriver() override { return kernelDriver_; }

 private:
  SteadyClock clock_;
  UnknownSystemFacts facts_;
  UnknownPower power_;
  EmptyStore store_;
  WindowsOpticalDrives drives_;
  WindowsAspiLayer aspi_;
  // A user-mode program reaches no port itself: only the port library's entries do.
  NoPortIo ports_;
  WindowsPortLibrary portLibrary_;
  WindowsDeviceManager devices_;
  WindowsKernelDriver kernelDriver_;
};

}  // namespace

std::unique_ptr<Platform> MakeWindowsPlatform() {
  return std::make_unique<WindowsPlatform>();
}

}  // namespace zelkor::platform
