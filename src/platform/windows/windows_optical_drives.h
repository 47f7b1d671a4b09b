#pragma once
// The CD/DVD drives of a Windows machine of the NT family: the drive letters whose type is
// CD-ROM, each opened as \\.\X: and driven through the system's direct SCSI pass-through, its
// address read with the SCSI address query. A root is the letter's root, "D:\". Opening a drive
// for commands needs an administrator; the address and the device name do not.
#include <optional>
#include <string>

#include "platform/optical_drives.h"

namespace zelkor::platform {

class WindowsOpticalDrives final : public OpticalDrives {
 public:
  std::optional<std::vector<std::string>> logicalDriveRoots() const override;
  DriveType driveType(const std::string& root) const override;
  OpenedDrive open(const std::string& root) override;
  // The drive's SCSI port, path, target and LUN as the system reports them.
  std::optional<SystemAddress> systemAddress(const std::string& root) const override;
  // The system's device behind the letter ("\Device\CdRom0"); none for a root that is no letter
  // or a letter the system does not know.
  std::optional<std::string> deviceName(const std::string& root) const;
};

}  // namespace zelkor::platform
