/*
 * Wraps each lock the subclass takes in an ObservedLock, so the observer hears of the take, the
 * release or the failure; each lock keeps its own copy of the observer that was set when it was
 * taken.
 */
#include "platform/shutdown_inhibitor.h"

namespace zelkor::platform {

namespace {

// Tells the observer once the system's lock is gone, not before.
class ObservedLock final : public InhibitorLock {
 public:
  ObservedLock(std::unique_ptr<InhibitorLock> lock, std::function<void(InhibitorEvent)> observer)
      : lock_(std::move(lock)), observer_(std::move(observer)) {}
  ~ObservedLock() override {
    // Releasing the system lock before notifying means Released is never reported while the lock
    // is still held.
    lock_.reset();
    if (observer_) observer_(InhibitorEvent::Released);
  }
  ObservedLock(const ObservedLock&) = delete;
  ObservedLock& operator=(const ObservedLock&) = delete;

 private:
  std::unique_ptr<InhibitorLock> lock_;
  std::function<void(InhibitorEvent)> observer_;
};

}  // namespace

std::unique_ptr<InhibitorLock> ShutdownInhibitor::take(std::string_view who, std::string_view why,
                                                       std::string* problem) {
  std::unique_ptr<InhibitorLock> lock = performTake(who, why, problem);
  if (!lock) {
    if (observer_) observer_(InhibitorEvent::Unavailable);
    return nullptr;
  }
  if (observer_) observer_(InhibitorEvent::Taken);
  return std::make_unique<ObservedLock>(std::move(lock), observer_);
}

}  // namespace zelkor::platform
