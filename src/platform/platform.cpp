/*
 * Default guards: each returns a function-local do-nothing object, built on first use and shared
 * by every caller.
 */
#include "platform/platform.h"

namespace zelkor::platform {

ShutdownInhibitor& Platform::shutdownInhibitor() {
  static NoShutdownInhibitor none;
  return none;
}

InstanceLock& Platform::instanceLock() {
  static NoInstanceLock none;
  return none;
}

DriveClaims& Platform::driveClaims() {
  static UnclaimedDrives none;
  return none;
}

}  // namespace zelkor::platform
