/*
 * Blocks wait() on a condition variable until wake() sets the flag or the deadline passes; the
 * flag is then cleared, so a wake before the wait is kept and several wakes end a single wait.
 */
#include "ui/headless_front_end.h"

namespace zelkor::ui {

void HeadlessFrontEnd::wait(std::optional<std::chrono::steady_clock::time_point> realDeadline) {
  std::unique_lock lock(mutex_);
  if (realDeadline) {
    woken_.wait_until(lock, *realDeadline, [this] { return signalled_; });
  } else {
    woken_.wait(lock, [this] { return signalled_; });
  }
  signalled_ = false;
}

void HeadlessFrontEnd::wake() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  woken_.notify_one();
}

}  // namespace zelkor::ui
