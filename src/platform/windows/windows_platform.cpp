/*
 * Assembles the real Windows platform. One object owns a member for each service, and every
 * accessor returns that member, so all callers share them for the platform's life. Only the
 * optical drives can be wrapped, by a recorder chosen once at construction.
 */
#include "platform/windows/windows_platform.h"

#include <cstdlib>

#include "platform/absent_devices.h"
#include "platform/recording_drives.h"
#include "platform/windows/windows_aspi_layer.h"
#include "platform/windows/windows_clock.h"
#include "platform/windows/windows_device_manager.h"
#include "platform/windows/windows_drive_claims.h"
#include "platform/windows/windows_instance_lock.h"
#include "platform/windows/windows_kernel_driver.h"
#include "platform/windows/windows_optical_drives.h"
#include "platform/windows/windows_port_library.h"
#include "platform/windows/windows_power_source.h"
#include "platform/windows/windows_shutdown_inhibitor.h"
#include "platform/windows/windows_system_facts.h"
#include "platform/windows/windows_system_store.h"

namespace zelkor::platform {

namespace {

class WindowsPlatform final : public Platform {
 public:
  // An unset or empty variable leaves recording off.
  WindowsPlatform() {
    // ZELKOR_RECORD=FILE: every drive command and its answer go to FILE, as on Linux.
    if (const char* record = std::getenv("ZELKOR_RECORD"); record && *record) {
      // drives_ and clock_ are declared before recorder_, so they are built before it and
      // destroyed after it.
      recorder_ = std::make_unique<RecordingOpticalDrives>(drives_, clock_, record);
    }
  }

  Clock& clock() override { return clock_; }
  SystemFacts& systemFacts() override { return facts_; }
  PowerSource& power() override { return power_; }
  SystemStore& store() override { return store_; }
  OpticalDrives& opticalDrives() override {
    // With recording on, callers reach the drives only through the recorder, which was handed the
    // real ones.
    return recorder_ ? *recorder_ : static_cast<OpticalDrives&>(drives_);
  }
  // The pointer always points to the member, so it is never null on this platform.
  AspiLayer* aspi() override { return &aspi_; }
  PortIo& portIo() override { return ports_; }
  PortLibrary& portLibrary() override { return portLibrary_; }
  DeviceManager& deviceManager() override { return devices_; }
  KernelDriverAccess& kernelDriver() override { return kernelDriver_; }
  ShutdownInhibitor& shutdownInhibitor() override { return inhibitor_; }
  InstanceLock& instanceLock() override { return instanceLock_; }
  DriveClaims& driveClaims() override { return claims_; }

 private:
  WindowsClock clock_;
  WindowsSystemFacts facts_;
  WindowsPowerSource power_;
  WindowsSystemStore store_;
  WindowsOpticalDrives drives_;
  std::unique_ptr<RecordingOpticalDrives> recorder_;
  WindowsAspiLayer aspi_;
  // A user-mode program reaches no port itself: only the port library's entries do.
  NoPortIo ports_;
  WindowsPortLibrary portLibrary_;
  WindowsDeviceManager devices_;
  WindowsKernelDriver kernelDriver_;
  WindowsShutdownInhibitor inhibitor_;
  WindowsInstanceLock instanceLock_;
  WindowsDriveClaims claims_;
};

}  // namespace

// Each call builds a separate platform with its own members and its own recorder.
std::unique_ptr<Platform> MakeWindowsPlatform() {
  return std::make_unique<WindowsPlatform>();
}

}  // namespace zelkor::platform
