#pragma once
// A drive being flashed belongs to the flash alone: no other program may open it exclusively or
// mount it, and the system's own media-change polling, which sends commands of its own, pauses
// for the time. A claim holds both; its destruction gives both back.
#include <memory>
#include <string>

namespace zelkor::platform {

// Error number of a claim refused because another program holds the drive.
inline constexpr int kErrorDriveBusy = 16;

class DriveClaim {
 public:
  virtual ~DriveClaim() = default;
};

struct ClaimResult {
  std::unique_ptr<DriveClaim> claim;  // null when refused
  int osError = 0;                    // why it was refused: kErrorDriveBusy, 2, 5, ...
  // What the claim could not do without being refused (the polling left running, say).
  std::string note;
};

class DriveClaims {
 public:
  virtual ~DriveClaims() = default;
  // Claims the drive at `root` (as OpticalDrives names it) for a flash.
  virtual ClaimResult claim(const std::string& root) = 0;
};

// A machine where drives need no claim.
class UnclaimedDrives final : public DriveClaims {
 public:
  ClaimResult claim(const std::string&) override {
    struct Nothing final : DriveClaim {};
    return {std::make_unique<Nothing>(), 0, {}};
  }
};

}  // namespace zelkor::platform
