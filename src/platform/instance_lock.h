#pragma once
// One update program at a time on a machine: two programs flashing at once could reach the same
// drive, or one could take the drives away from the system while the other flashes. The lock is
// an advisory lock on a file, which the system releases when its holder ends in any way, so a
// program that died never blocks the next one.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zelkor::platform {

// Held while it lives.
class HeldInstanceLock {
 public:
  virtual ~HeldInstanceLock() = default;
};

enum class InstanceLockState : std::uint8_t {
  Held,         // this program holds the machine's lock
  Busy,         // another program holds it
  Unavailable,  // no place for the lock file could be used; the run goes on without it
};

struct InstanceLockResult {
  InstanceLockState state = InstanceLockState::Unavailable;
  std::unique_ptr<HeldInstanceLock> lock;  // set when held
  std::filesystem::path file;              // the lock file tried last
  std::string problem;                     // why it is unavailable
};

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  virtual InstanceLockResult take() = 0;
};

// The lock on the first of `places` whose file can be opened (created when missing); a place
// that is missing or refused leads to the next one, a lock held by another process ends the
// search as busy.
InstanceLockResult LockFileAt(const std::vector<std::filesystem::path>& places);

// The lock on the first usable file of a list of places.
class InstanceLockFile final : public InstanceLock {
 public:
  explicit InstanceLockFile(std::vector<std::filesystem::path> places)
      : places_(std::move(places)) {}
  InstanceLockResult take() override { return LockFileAt(places_); }

 private:
  std::vector<std::filesystem::path> places_;
};

// A machine where the program does not look for other instances.
class NoInstanceLock final : public InstanceLock {
 public:
  InstanceLockResult take() override {
    return {InstanceLockState::Unavailable, nullptr, {}, "the machine has no place for a lock"};
  }
};

}  // namespace zelkor::platform
