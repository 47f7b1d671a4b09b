#pragma once
// Machine time of a Windows machine: the performance counter (QueryPerformanceCounter and
// QueryPerformanceFrequency), converted to nanoseconds. A system without a counter falls back
// to the steady clock for time and sleeps, and says it has no counter, so that the stopwatch
// reads 0 there as it would on such a system.
#include <cstdint>

#include "platform/clock.h"

namespace zelkor::platform {

class WindowsClock final : public Clock {
 public:
  WindowsClock();

  std::chrono::nanoseconds now() const override;
  std::chrono::steady_clock::time_point realTimeAt(
      std::chrono::nanoseconds machineTime) const override;
  bool hasPerformanceCounter() const override { return frequency_ > 0; }

  // Counts per second of the system's counter; 0 without one.
  std::int64_t counterFrequency() const { return frequency_; }

 private:
  std::int64_t frequency_ = 0;
  std::int64_t originCount_ = 0;
  std::chrono::steady_clock::time_point steadyOrigin_;
};

// Counter counts as nanoseconds, without overflow for any count a machine reaches (the whole
// seconds and the rest are converted apart).
std::int64_t CountsToNanoseconds(std::int64_t counts, std::int64_t frequency);

}  // namespace zelkor::platform
