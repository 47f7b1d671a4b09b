#pragma once
// Keeping the machine up while drives are flashed: a lock that blocks shutdown, sleep and the
// idle action for as long as it lives. A drive that loses power in the middle of a flash may be
// left without a working firmware.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zelkor::platform {

// What the lock holds off, and how: the login manager's terms.
inline constexpr std::string_view kInhibitWhat = "shutdown:sleep:idle";
inline constexpr std::string_view kInhibitMode = "block";

// Held while it lives; destruction gives it back.
class InhibitorLock {
 public:
  virtual ~InhibitorLock() = default;
};

enum class InhibitorEvent : std::uint8_t {
  Taken,        // the system holds the lock for the program
  Unavailable,  // nothing could take it; the run goes on without
  Released,
};

class ShutdownInhibitor {
 public:
  virtual ~ShutdownInhibitor() = default;

  // Takes the lock for `who` (the program) and `why` (shown to the user by the system). Null
  // when the system has no service that holds such a lock, or refused it; `problem` then says
  // why. Observers learn of every take and release (the automation transcript records them).
  std::unique_ptr<InhibitorLock> take(std::string_view who, std::string_view why,
                                      std::string* problem);
  void setObserver(std::function<void(InhibitorEvent)> observer) {
    observer_ = std::move(observer);
  }

 protected:
  virtual std::unique_ptr<InhibitorLock> performTake(std::string_view who, std::string_view why,
                                                     std::string* problem) = 0;

 private:
  std::function<void(InhibitorEvent)> observer_;
};

// A machine without any such service.
class NoShutdownInhibitor final : public ShutdownInhibitor {
 protected:
  std::unique_ptr<InhibitorLock> performTake(std::string_view, std::string_view,
                                             std::string* problem) override {
    if (problem) *problem = "the system has no login manager to hold an inhibitor lock";
    return nullptr;
  }
};

}  // namespace zelkor::platform
