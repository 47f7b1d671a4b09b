#include "sys/hi_timer.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "sys/message_pump.h"

namespace zelkor::sys {

namespace {

// Lets the calling thread's messages run, then yields the processor until `realDeadline`
// or until a message arrives, whichever comes first.
void IdleUntil(std::chrono::steady_clock::time_point realDeadline) {
  if (MessagePump* pump = currentThreadPump()) {
    pump->processPending();
    pump->waitForWork(realDeadline);
  } else {
    std::this_thread::sleep_until(realDeadline);
  }
}

}  // namespace

HiTimer::HiTimer(const platform::Clock& clock) : clock_(&clock) {
  if (!clock.hasPerformanceCounter()) {
    unavailable = 1;
    return;
  }
  frequency = platform::Clock::kCounterFrequency;
  // The cost of one start-stop pair, taken off every later interval.
  startCount = ReadCounter();
  Stop();
  overhead = accumulated;
  startCount = 0;
  lastCount = 0;
  accumulated = 0;
}

HiTimer::~HiTimer() {
  if (Running()) Stop();
}

void HiTimer::Start(bool reset) {
  if (unavailable) return;
  if (reset) Reset();
  startCount = ReadCounter();
}

void HiTimer::Stop() {
  // Stopping a watch that is not running would add the whole counter value.
  if (unavailable || !Running()) return;
  lastCount = ReadCounter();
  accumulated += lastCount - startCount - overhead;
  startCount = 0;
}

void HiTimer::Reset() {
  if (unavailable) return;
  if (Running()) Stop();
  accumulated = 0;
}

double HiTimer::Lap() {
  if (unavailable || !Running()) return 0.0;
  lastCount = ReadCounter();
  return static_cast<double>(lastCount - startCount - overhead) / static_cast<double>(frequency);
}

double HiTimer::Total() const {
  if (unavailable) return 0.0;
  if (Running()) {
    return static_cast<double>(accumulated + lastCount - startCount - overhead) /
           static_cast<double>(frequency);
  }
  return static_cast<double>(accumulated) / static_cast<double>(frequency);
}

void HiTimer::WaitSeconds(double seconds) {
  if (unavailable) {
    WaitWithoutCounter(seconds);
    return;
  }
  Start(true);
  WaitUntilLap(seconds);
  Stop();
}

void HiTimer::WaitMilliseconds(double milliseconds) {
  WaitSeconds(milliseconds / 1000.0);
}

void HiTimer::WaitUntilLap(double seconds) {
  // A wait of nothing returns after one reading.
  if (seconds <= 0.0) {
    Lap();
    return;
  }
  // The counter value at which Lap reaches `seconds`, as machine time for the clock.
  const auto target = std::chrono::nanoseconds(
      startCount + overhead +
      static_cast<std::int64_t>(std::ceil(seconds * static_cast<double>(frequency))));
  while (Lap() < seconds) IdleUntil(clock_->realTimeAt(target));
}

void HiTimer::WaitWithoutCounter(double seconds) {
  const auto end =
      clock_->now() +
      std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(std::max(seconds, 0.0) * 1e9)));
  do {
    IdleUntil(clock_->realTimeAt(end));
  } while (clock_->now() < end);
}

}  // namespace zelkor::sys
