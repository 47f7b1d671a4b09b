/*
 * A platform::Clock for tests. Its time is an atomic nanosecond count that starts at one second
 * and moves only through set, advance, or a fixed step added on each now() call. It also counts
 * readings, so a test can check how often code reads the clock.
 */
#pragma once
// A clock that moves only when the test says so, optionally a fixed step on every reading.
#include <atomic>

#include "platform/clock.h"

namespace zelkor::testing {

class ManualClock final : public platform::Clock {
 public:
  explicit ManualClock(bool counter = true) : counter_(counter) {}

  // fetch_add returns the value before the step. With a step of 10 ns from 1 s, the first reading
  // gives 1 s and the second 1 s + 10 ns.
  std::chrono::nanoseconds now() const override {
    ++readings_;
    return std::chrono::nanoseconds(now_.fetch_add(step_.load()));
  }
  // Ignores the machine time it is given and returns the current real steady time.
  std::chrono::steady_clock::time_point realTimeAt(std::chrono::nanoseconds) const override {
    return std::chrono::steady_clock::now();
  }
  bool hasPerformanceCounter() const override { return counter_; }

  void set(std::chrono::nanoseconds t) { now_ = t.count(); }
  void advance(std::chrono::nanoseconds d) { now_ += d.count(); }
  void setStepPerReading(std::chrono::nanoseconds step) { step_ = step.count(); }
  int readings() const { return readings_; }

 private:
  bool counter_;
  // Mutable because now(), which is const, advances it.
  mutable std::atomic<std::int64_t> now_{1'000'000'000};
  std::atomic<std::int64_t> step_{0};
  mutable std::atomic<int> readings_{0};
};

}  // namespace zelkor::testing
