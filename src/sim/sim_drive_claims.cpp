/*
 * Keeps an exclusive claim flag and a media-polling interval for each drive, seeded from the
 * drive's device entry, and mirrors the intervals to an optional state file. claim hands out a
 * SimDriveClaim and sets the drive's polling to 0 while the claim is held. Destroying the claim
 * calls release, which puts back the earlier value. claim and release hold the mutex and rewrite
 * the state file after each change.
 */
#include "sim/sim_drive_claims.h"

#include <fstream>

#include "platform/optical_drives.h"
#include "sim/sim_optical_drives.h"

namespace zelkor::sim {

// Must not outlive its SimDriveClaims, because the destructor calls back into it through a
// reference.
class SimDriveClaim final : public platform::DriveClaim {
 public:
  SimDriveClaim(SimDriveClaims& owner, std::size_t index, int previous)
      : owner_(owner), index_(index), previous_(previous) {}
  ~SimDriveClaim() override { owner_.release(index_, previous_); }
  SimDriveClaim(const SimDriveClaim&) = delete;
  SimDriveClaim& operator=(const SimDriveClaim&) = delete;

 private:
  SimDriveClaims& owner_;
  std::size_t index_;
  int previous_;
};

// Drives beyond devices.cdroms keep Drive's defaults. The closing save writes the starting
// intervals before any claim is made.
SimDriveClaims::SimDriveClaims(const MachineConfig& config, SimOpticalDrives& drives,
                               std::optional<std::filesystem::path> stateFile)
    : drives_(&drives), stateFile_(std::move(stateFile)) {
  for (std::size_t i = 0; i < config.drives.size(); ++i) {
    Drive drive;
    drive.root = config.drives[i].root;
    if (i < config.devices.cdroms.size()) {
      drive.heldByOther = config.devices.cdroms[i].heldByOther;
      drive.polling = config.devices.cdroms[i].mediaPolling;
    }
    state_.push_back(drive);
  }
  save();
}

platform::ClaimResult SimDriveClaims::claim(const std::string& root) {
  const std::lock_guard lock(mutex_);
  platform::ClaimResult result;
  for (std::size_t i = 0; i < state_.size(); ++i) {
    Drive& drive = state_[i];
    // A drive the device tree took away has no device node to open.
    if (root.empty() || drive.root != root || !drives_->attached(i)) continue;
    if (drive.heldByOther || drive.claimed) {
      result.osError = platform::kErrorDriveBusy;
      return result;
    }
    drive.claimed = true;
    // The previous interval travels inside the claim, so release can restore it.
    const int previous = drive.polling;
    drive.polling = 0;
    save();
    result.claim = std::make_unique<SimDriveClaim>(*this, i, previous);
    return result;
  }
  result.osError = platform::kErrorFileNotFound;
  return result;
}

void SimDriveClaims::release(std::size_t index, int polling) {
  const std::lock_guard lock(mutex_);
  state_[index].polling = polling;
  state_[index].claimed = false;
  save();
}

int SimDriveClaims::mediaPolling(std::size_t index) const {
  const std::lock_guard lock(mutex_);
  return state_.at(index).polling;
}

bool SimDriveClaims::claimed(std::size_t index) const {
  const std::lock_guard lock(mutex_);
  return state_.at(index).claimed;
}

// Drives without a root are left out, and each line reads "root polling". Any error from the
// rename is discarded.
void SimDriveClaims::save() const {
  if (!stateFile_) return;
  // Written whole and renamed into place, so a reader never sees half a file.
  const std::filesystem::path temporary = stateFile_->string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const Drive& drive : state_) {
      if (!drive.root.empty()) out << drive.root << ' ' << drive.polling << '\n';
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, *stateFile_, error);
}

}  // namespace zelkor::sim
