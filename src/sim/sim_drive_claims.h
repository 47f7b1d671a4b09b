#pragma once
// Claiming the simulated machine's drives for a flash, as the Linux system grants it: refused
// while another program holds the drive (`held_by_other`) or a claim of this machine already
// does, and with the system's media-change polling paused (0) while the claim lives and its
// interval (`media_polling`) put back afterwards. A machine with a sandbox of its own shows the
// intervals in the sandbox's file "media_polling", one line "ROOT INTERVAL" per drive, for
// whoever inspects the run.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_claims.h"
#include "sim/machine_config.h"

namespace zelkor::sim {

class SimOpticalDrives;

class SimDriveClaims final : public platform::DriveClaims {
 public:
  SimDriveClaims(const MachineConfig& config, SimOpticalDrives& drives,
                 std::optional<std::filesystem::path> stateFile);

  platform::ClaimResult claim(const std::string& root) override;

  // For tests: the drive's polling interval now (0 while paused), and whether it is claimed.
  int mediaPolling(std::size_t index) const;
  bool claimed(std::size_t index) const;

 private:
  friend class SimDriveClaim;
  struct Drive {
    std::string root;
    bool heldByOther = false;
    int polling = -1;
    bool claimed = false;
  };
  void release(std::size_t index, int polling);
  void save() const;

  SimOpticalDrives* drives_;
  std::optional<std::filesystem::path> stateFile_;
  mutable std::mutex mutex_;
  std::vector<Drive> state_;
};

}  // namespace zelkor::sim
