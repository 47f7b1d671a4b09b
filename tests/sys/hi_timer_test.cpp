#include "sys/hi_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sys/message_pump.h"
#include "tests/support/manual_clock.h"

namespace zelkor::sys {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

TEST(HiTimer, WithoutCounterEveryReadingIsZero) {
  ManualClock clock(/*counter=*/false);
  HiTimer timer(clock);
  EXPECT_TRUE(timer.Unavailable());
  timer.Start(true);
  clock.advance(2s);
  EXPECT_EQ(timer.Lap(), 0.0);
  timer.Stop();
  EXPECT_EQ(timer.Total(), 0.0);
}

TEST(HiTimer, IntervalsAccumulateUntilReset) {
  ManualClock clock;
  HiTimer timer(clock);  // the clock stands still, so the measured overhead is 0
  EXPECT_EQ(timer.Lap(), 0.0) << "a stopped watch has no lap";

  timer.Start(true);
  clock.advance(2s);
  EXPECT_DOUBLE_EQ(timer.Lap(), 2.0);
  clock.advance(500ms);
  timer.Stop();
  EXPECT_DOUBLE_EQ(timer.Total(), 2.5);
  EXPECT_EQ(timer.Lap(), 0.0);

  timer.Start(false);  // a second interval without reset adds to the first
  clock.advance(1s);
  timer.Lap();
  EXPECT_DOUBLE_EQ(timer.Total(), 3.5) << "a running interval counts up to the last reading";
  timer.Stop();
  EXPECT_DOUBLE_EQ(timer.Total(), 3.5);

  timer.Start(true);
  timer.Stop();
  EXPECT_DOUBLE_EQ(timer.Total(), 0.0);
}

TEST(HiTimer, OverheadOfStartStopIsTakenOff) {
  ManualClock clock;
  clock.setStepPerReading(10ns);  // every reading costs 10 ns
  HiTimer timer(clock);
  timer.Start(true);
  timer.Stop();
  EXPECT_DOUBLE_EQ(timer.Total(), 0.0);
}

TEST(HiTimer, ZeroWaitReturnsAfterOneReading) {
  ManualClock clock;
  HiTimer timer(clock);
  const int before = clock.readings();
  timer.WaitMilliseconds(0);
  // Start, the one Lap, Stop.
  EXPECT_EQ(clock.readings() - before, 3);
}

TEST(HiTimer, LongWaitsPassQuicklyOnAFastMachineClock) {
  platform::SteadyClock clock(/*scale=*/1000.0);
  HiTimer timer(clock);
  const auto start = std::chrono::steady_clock::now();
  timer.WaitSeconds(60.0);
  const auto real = std::chrono::steady_clock::now() - start;
  EXPECT_GE(timer.Total(), 60.0);
  EXPECT_LT(real, 2s);
}

TEST(HiTimer, WaitWithoutCounterStillLasts) {
  platform::SteadyClock clock(/*scale=*/1000.0, /*performanceCounter=*/false);
  HiTimer timer(clock);
  const auto machineStart = clock.now();
  timer.WaitSeconds(5.0);
  EXPECT_GE(clock.now() - machineStart, 5s);
}

// A pump that counts how often the wait let messages run, and wakes on a posted message.
class CountingPump final : public MessagePump {
 public:
  void processPending() override {
    std::lock_guard lock(mutex_);
    ++processed_;
    pending_ = false;
  }
  void waitForWork(std::chrono::steady_clock::time_point deadline) override {
    std::unique_lock lock(mutex_);
    ++waits_;
    wake_.wait_until(lock, deadline, [&] { return pending_; });
  }
  int processed() const { return processed_; }
  int waits() const { return waits_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  int processed_ = 0;
  int waits_ = 0;
};

TEST(HiTimer, WaitsLetTheThreadsMessagesRunWithoutSpinning) {
  platform::SteadyClock clock(/*scale=*/100.0);
  CountingPump pump;
  ScopedThreadPump registered(pump);
  HiTimer timer(clock);
  timer.WaitSeconds(1.0);
  EXPECT_GE(pump.processed(), 1);
  // Blocking until the deadline, not polling: a handful of waits, not thousands.
  EXPECT_LE(pump.waits(), 5);
}

}  // namespace
}  // namespace zelkor::sys
