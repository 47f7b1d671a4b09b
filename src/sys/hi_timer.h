#pragma once
// The program's stopwatch on the performance counter, with waits that let the calling thread's
// messages run. Times are seconds as doubles.
#include <cstdint>

#include "platform/clock.h"

namespace zelkor::sys {

class HiTimer {
 public:
  explicit HiTimer(const platform::Clock& clock);
  ~HiTimer();
  HiTimer(const HiTimer&) = delete;
  HiTimer& operator=(const HiTimer&) = delete;

  void Start(bool reset);
  void Stop();
  void Reset();
  // Seconds since the last start; 0 when the watch is not running.
  double Lap();
  // Seconds accumulated, including a running interval up to the last reading.
  double Total() const;

  void WaitSeconds(double seconds);
  void WaitMilliseconds(double milliseconds);

  bool Running() const { return startCount != 0; }
  bool Unavailable() const { return unavailable != 0; }

 private:
  std::int64_t ReadCounter() const { return clock_->performanceCounter(); }
  // Waits until Lap reaches `seconds`, letting messages run between readings.
  void WaitUntilLap(double seconds);
  // Without a counter every reading is 0; the wait then runs on the clock's plain time.
  void WaitWithoutCounter(double seconds);

  const platform::Clock* clock_;
  std::int64_t frequency = 0;
  std::int64_t startCount = 0;
  std::int64_t lastCount = 0;
  std::int64_t accumulated = 0;
  std::int64_t overhead = 0;
  std::uint8_t unavailable = 0;
};

}  // namespace zelkor::sys
