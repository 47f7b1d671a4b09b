/*
 * Claims an optical drive by opening its device node exclusively and setting its media-change
 * polling interval to 0. Both are handed back through a LinuxDriveClaim, whose destructor restores
 * the interval read beforehand and then closes the node. A polling attribute that cannot be read
 * or written still yields a claim, with the reason in the note.
 */
#include "platform/linux/linux_drive_claims.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/linux/linux_optical_drives.h"
#include "platform/linux/sysfs_attribute.h"

namespace zelkor::platform {

namespace {

bool WriteAttribute(const std::filesystem::path& file, const std::string& value) {
  std::ofstream out(file);
  out << value << '\n';
  out.flush();
  return static_cast<bool>(out);
}

class LinuxDriveClaim final : public DriveClaim {
 public:
  LinuxDriveClaim(int fd, std::filesystem::path polling, std::string previous)
      : fd_(fd), polling_(std::move(polling)), previous_(std::move(previous)) {}
  ~LinuxDriveClaim() override {
    // The polling comes back first, while nobody else can have claimed the drive meanwhile.
    if (!previous_.empty()) WriteAttribute(polling_, previous_);
    ::close(fd_);
  }
  LinuxDriveClaim(const LinuxDriveClaim&) = delete;
  LinuxDriveClaim& operator=(const LinuxDriveClaim&) = delete;

 private:
  int fd_;
  std::filesystem::path polling_;
  std::string previous_;  // empty: the polling was not paused
};

bool IsOpticalName(const std::string& root) {
  // Only "sr" followed by at least one digit passes: "sr0" and "sr12" do, while "sr", "sda" and
  // "sr0a" do not, so the name can never lead out of the device folder.
  if (root.size() < 3 || root.compare(0, 2, "sr") != 0) return false;
  for (std::size_t i = 2; i < root.size(); ++i) {
    if (root[i] < '0' || root[i] > '9') return false;
  }
  return true;
}

}  // namespace

LinuxDriveClaims::LinuxDriveClaims(std::filesystem::path sysfs, std::filesystem::path dev)
    : sysfs_(std::move(sysfs)), dev_(std::move(dev)) {}

ClaimResult LinuxDriveClaims::claim(const std::string& root) {
  ClaimResult result;
  if (!IsOpticalName(root)) {
    result.osError = kErrorFileNotFound;
    return result;
  }
  // Non-blocking, so that a drive without a disc opens at all.
  const int fd = ::open((dev_ / root).c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
  if (fd < 0) {
    result.osError = errno == EBUSY ? kErrorDriveBusy : OpenErrorCode(errno);
    return result;
  }
  const std::filesystem::path polling = sysfs_ / "block" / root / "events_poll_msecs";
  std::string previous = ReadSysfsAttribute(polling);
  if (previous.empty()) {
    result.note = "its media-change polling cannot be read (" + polling.string() + ")";
  } else if (!WriteAttribute(polling, "0")) {
    result.note = "its media-change polling cannot be paused (" + polling.string() + ": " +
                  std::strerror(errno) + ")";
    // Clearing the saved value tells the destructor that there is nothing to restore.
    previous.clear();
  }
  result.claim = std::make_unique<LinuxDriveClaim>(fd, polling, std::move(previous));
  return result;
}

}  // namespace zelkor::platform
