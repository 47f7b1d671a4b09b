#pragma once
// Claiming a Windows CD/DVD drive for a flash: the drive's device (\\.\D:) opened for reading
// and writing, shared for both like the pass-through engine's own handle. While the claim
// lives no other program can open the drive for itself alone, and a claim is refused with
// kErrorDriveBusy while another program holds it so (a sharing violation). The system's media
// change notification for the drive is switched off through the claim's handle
// (IOCTL_STORAGE_MCN_CONTROL); the system counts that per handle and switches it on again when
// the handle closes, so a program that dies gives it back too. A file system that the system
// mounts on the drive is not held off: the flash starts with the tray empty.
#include "platform/drive_claims.h"

namespace zelkor::platform {

class WindowsDriveClaims final : public DriveClaims {
 public:
  // `root` as the drive list names it: "D:\" (or "D:").
  ClaimResult claim(const std::string& root) override;
};

// The device path of a drive root ("D:\" -> "\\.\D:"); empty when `root` names no drive letter.
std::string DriveDevicePath(const std::string& root);

}  // namespace zelkor::platform
