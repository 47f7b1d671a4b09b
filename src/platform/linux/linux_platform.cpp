#include "platform/linux/linux_platform.h"

#include <cstdlib>

#include "platform/absent_devices.h"
#include "platform/linux/linux_device_manager.h"
#include "platform/linux/linux_drive_claims.h"
#include "platform/linux/linux_optical_drives.h"
#include "platform/linux/linux_port_io.h"
#include "platform/linux/linux_port_library.h"
#include "platform/linux/linux_power_source.h"
#include "platform/linux/linux_system_facts.h"
#include "platform/linux/linux_system_store.h"
#include "platform/linux/logind_inhibitor.h"
#include "platform/recording_drives.h"

namespace zelkor::platform {

namespace {

class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform() : store_(LinuxSystemStore::FromEnvironment()) {
    // ZELKOR_RECORD=FILE: every drive command and its answer go to FILE, so that a user with a
    // real drive can send the traffic in.
    if (const char* record = std::getenv("ZELKOR_RECORD"); record && *record) {
      recorder_ = std::make_unique<RecordingOpticalDrives>(drives_, clock_, record);
    }
  }

  Clock& clock() override { return clock_; }
  SystemFacts& systemFacts() override { return facts_; }
  PowerSource& power() override { return power_; }
  SystemStore& store() override { return store_; }
  OpticalDrives& opticalDrives() override {
    return recorder_ ? *recorder_ : static_cast<OpticalDrives&>(drives_);
  }
  // ASPI is a Windows layer; Linux never has it.
  AspiLayer* aspi() override { return nullptr; }
  PortIo& portIo() override { return ports_; }
  PortLibrary& portLibrary() override { return portLibrary_; }
  DeviceManager& deviceManager() override { return devices_; }
  // The maker's kernel driver exists for Windows only: opening it fails as on a machine
  // without the driver.
  KernelDriverAccess& kernelDriver() override { return kernelDriver_; }
  ShutdownInhibitor& shutdownInhibitor() override { return inhibitor_; }
  InstanceLock& instanceLock() override { return instanceLock_; }
  DriveClaims& driveClaims() override { return claims_; }

 private:
  SteadyClock clock_;
  LinuxSystemFacts facts_;
  LinuxPowerSource power_;
  LinuxSystemStore store_;
  LinuxOpticalDrives drives_;
  std::unique_ptr<RecordingOpticalDrives> recorder_;
  LinuxPortIo ports_;
  LinuxPortLibrary portLibrary_{ports_};
  LinuxDeviceManager devices_;
  NoKernelDriver kernelDriver_;
  LogindInhibitor inhibitor_;
  // /run/lock is the system's folder for such locks, shared by all users and emptied at boot;
  // where it cannot be used, /tmp, which every system has and shares between users too.
  InstanceLockFile instanceLock_{{"/run/lock/zelkor-update.lock", "/tmp/zelkor-update.lock"}};
  LinuxDriveClaims claims_;
};

}  // namespace

std::unique_ptr<Platform> MakeLinuxPlatform() {
  return std::make_unique<LinuxPlatform>();
}

}  // namespace zelkor::platform
