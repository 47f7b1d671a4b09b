#pragma once
// The stopwatch behind the port-level engine's time-outs. It reads machine time directly, so a
// time-out fires also on a machine without a performance counter, where the program's stopwatch
// reads 0 forever and a loop bounded by it would never end.
#include <chrono>

#include "platform/clock.h"

namespace zelkor::portio {

class PortTimer {
 public:
  explicit PortTimer(const platform::Clock& clock) : clock_(&clock), start_(clock.now()) {}

  void Start() { start_ = clock_->now(); }
  // Seconds since the last start.
  double Lap() const { return std::chrono::duration<double>(clock_->now() - start_).count(); }

 private:
  const platform::Clock* clock_;
  std::chrono::nanoseconds start_;
};

}  // namespace zelkor::portio
