#pragma once
// Claiming a Linux CD/DVD drive for a flash: /dev/srN opened with O_EXCL (refused with EBUSY
// while another program holds it exclusively or it is mounted; other exclusive openers and mounts
// are refused while the claim lives), and the kernel's media-change polling paused through
// /sys/block/srN/events_poll_msecs (0 = no polling), the previous value written back at the end.
#include <filesystem>

#include "platform/drive_claims.h"

namespace zelkor::platform {

class LinuxDriveClaims final : public DriveClaims {
 public:
  // The folders stand in for /sys and /dev in tests.
  explicit LinuxDriveClaims(std::filesystem::path sysfs = "/sys",
                            std::filesystem::path dev = "/dev");
  ClaimResult claim(const std::string& root) override;

 private:
  std::filesystem::path sysfs_;
  std::filesystem::path dev_;
};

}  // namespace zelkor::platform
