#pragma once
// The Linux machine's CD/DVD drives: /dev/sr* found through sysfs, commands through the SG_IO
// ioctl. A root is the device's short name ("sr0").
#include <filesystem>
#include <optional>
#include <string>

#include "platform/optical_drives.h"

namespace zelkor::platform {

// The error number the program keeps for a failed open: access denied (5) for EACCES and
// EPERM, every other errno as it is (ENOENT is 2, file not found, as on the other system).
int OpenErrorCode(int error);

// A SCSI address as sysfs names it ("host:channel:target:lun").
std::optional<SystemAddress> ParseSysfsAddress(std::string_view text);

class LinuxOpticalDrives final : public OpticalDrives {
 public:
  // The folders stand in for /sys and /dev in tests.
  explicit LinuxOpticalDrives(std::filesystem::path sysfs = "/sys",
                              std::filesystem::path dev = "/dev");

  std::optional<std::vector<std::string>> logicalDriveRoots() const override;
  DriveType driveType(const std::string& root) const override;
  OpenedDrive open(const std::string& root) override;
  // The kernel's own address of the device, as sysfs names it.
  std::optional<SystemAddress> systemAddress(const std::string& root) const override;
  // The address the program sees: Linux numbers SCSI hosts anew on every hot-plug, so the
  // port number is the host's rank among the hosts that carry optical drives (as the other
  // system numbers its SCSI ports), keeping adapter numbers small and their order intact.
  std::optional<ScsiAddress> programAddress(const std::string& root) const;

 private:
  std::filesystem::path sysfs_;
  std::filesystem::path dev_;
};

}  // namespace zelkor::platform
