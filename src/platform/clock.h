#pragma once
// Machine time as the program measures it. On the simulated machine it may run faster than
// real time, so every wait converts its machine deadline into a real one through the clock.
#include <chrono>
#include <thread>

namespace zelkor::platform {

class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic machine time since an arbitrary origin.
  virtual std::chrono::nanoseconds now() const = 0;

  // The real (host) instant at which machine time reaches `machineTime`.
  virtual std::chrono::steady_clock::time_point realTimeAt(
      std::chrono::nanoseconds machineTime) const = 0;

  // Whether the machine has a high-resolution performance counter. Without one the counter
  // readings are all 0, but plain sleeps and timers still work.
  virtual bool hasPerformanceCounter() const = 0;

  // Performance counter: counts per second and the current count (nanoseconds of machine time).
  static constexpr std::int64_t kCounterFrequency = 1'000'000'000;
  std::int64_t performanceCounter() const { return hasPerformanceCounter() ? now().count() : 0; }

  // A plain sleep of `duration` machine time.
  void sleepFor(std::chrono::nanoseconds duration) const;
};

// The host's steady clock, optionally running `scale` times faster than real time.
class SteadyClock final : public Clock {
 public:
  explicit SteadyClock(double scale = 1.0, bool performanceCounter = true);

  std::chrono::nanoseconds now() const override;
  std::chrono::steady_clock::time_point realTimeAt(
      std::chrono::nanoseconds machineTime) const override;
  bool hasPerformanceCounter() const override { return performanceCounter_; }
  double scale() const { return scale_; }

 private:
  std::chrono::steady_clock::time_point origin_;
  double scale_;
  bool performanceCounter_;
};

}  // namespace zelkor::platform
