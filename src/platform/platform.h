#pragma once
// Everything the program asks of the operating system, one interface per service. The
// implementation (the real Linux machine or a simulated one) is chosen once at start-up.
#include <memory>

#include "platform/clock.h"
#include "platform/device_manager.h"
#include "platform/drive_claims.h"
#include "platform/instance_lock.h"
#include "platform/kernel_driver.h"
#include "platform/optical_drives.h"
#include "platform/port_io.h"
#include "platform/port_library.h"
#include "platform/power_source.h"
#include "platform/shutdown_inhibitor.h"
#include "platform/system_facts.h"
#include "platform/system_store.h"

namespace zelkor::platform {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual Clock& clock() = 0;
  virtual SystemFacts& systemFacts() = 0;
  virtual PowerSource& power() = 0;
  virtual SystemStore& store() = 0;
  virtual OpticalDrives& opticalDrives() = 0;
  // Null where the machine has no ASPI layer.
  virtual AspiLayer* aspi() = 0;
  virtual PortIo& portIo() = 0;
  // The port library the port-level engine loads; its port entries reach `portIo`.
  virtual PortLibrary& portLibrary() = 0;
  virtual DeviceManager& deviceManager() = 0;
  virtual KernelDriverAccess& kernelDriver() = 0;
  // The guards of a flash. A machine that does not override them has none: no lock keeps it up,
  // no other instance is looked for, drives need no claim.
  virtual ShutdownInhibitor& shutdownInhibitor();
  virtual InstanceLock& instanceLock();
  virtual DriveClaims& driveClaims();
};

}  // namespace zelkor::platform
