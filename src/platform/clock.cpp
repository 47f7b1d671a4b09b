#include "platform/clock.h"

#include <stdexcept>
#include <thread>

namespace zelkor::platform {

SteadyClock::SteadyClock(double scale, bool performanceCounter)
    // The origin lies one second back, like a machine that has been up a while, so that no
    // counter reading is ever 0 (a start count of 0 means "not running" to the stopwatch).
    : origin_(std::chrono::steady_clock::now() - std::chrono::seconds(1)),
      scale_(scale),
      performanceCounter_(performanceCounter) {
  if (!(scale > 0.0)) throw std::invalid_argument("clock scale must be positive");
}

std::chrono::nanoseconds SteadyClock::now() const {
  const auto real = std::chrono::steady_clock::now() - origin_;
  if (scale_ == 1.0) return std::chrono::duration_cast<std::chrono::nanoseconds>(real);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(
      static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(real).count()) *
      scale_));
}

void Clock::sleepFor(std::chrono::nanoseconds duration) const {
  const auto until = realTimeAt(now() + duration);
#ifdef _WIN32
  // Windows sleeps in whole ticks of its timer (1 to 16 ms), which would stretch the short waits
  // of a fast-running simulated machine into many of its seconds: those yield until the instant.
  constexpr std::chrono::milliseconds kTick(2);
  if (until - std::chrono::steady_clock::now() < kTick) {
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
    return;
  }
#endif
  std::this_thread::sleep_until(until);
}

std::chrono::steady_clock::time_point SteadyClock::realTimeAt(
    std::chrono::nanoseconds machineTime) const {
  if (scale_ == 1.0) return origin_ + machineTime;
  // Round up so that the machine time has surely been reached when the real instant comes.
  const double real = static_cast<double>(machineTime.count()) / scale_;
  return origin_ + std::chrono::nanoseconds(static_cast<std::int64_t>(real) + 1);
}

}  // namespace zelkor::platform
