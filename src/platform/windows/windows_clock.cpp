#include "platform/windows/windows_clock.h"

#include <windows.h>

namespace zelkor::platform {

namespace {

std::int64_t CounterNow() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

}  // namespace

std::int64_t CountsToNanoseconds(std::int64_t counts, std::int64_t frequency) {
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  return counts / frequency * kPerSecond + counts % frequency * kPerSecond / frequency;
}

WindowsClock::WindowsClock() {
  LARGE_INTEGER frequency;
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
    frequency_ = frequency.QuadPart;
    // The origin lies one second back, like a machine that has been up a while, so that no
    // counter reading is ever 0 (a start count of 0 means "not running" to the stopwatch).
    originCount_ = CounterNow() - frequency_;
  }
  steadyOrigin_ = std::chrono::steady_clock::now() - std::chrono::seconds(1);
}

std::chrono::nanoseconds WindowsClock::now() const {
  if (frequency_ == 0) return std::chrono::steady_clock::now() - steadyOrigin_;
  return std::chrono::nanoseconds(CountsToNanoseconds(CounterNow() - originCount_, frequency_));
}

std::chrono::steady_clock::time_point WindowsClock::realTimeAt(
    std::chrono::nanoseconds machineTime) const {
  // Machine time runs at real speed here: the instant lies as far from now as the machine time.
  return std::chrono::steady_clock::now() + (machineTime - now());
}

}  // namespace zelkor::platform
