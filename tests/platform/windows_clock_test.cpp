// Machine time on the performance counter: it runs forward at real speed, its real instants
// agree with the steady clock, and the stopwatch on top of it measures a real wait.
#include "platform/windows/windows_clock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "sys/hi_timer.h"

namespace zelkor::platform {
namespace {

using namespace std::chrono_literals;

TEST(WindowsClock, CountsBecomeNanosecondsWithoutOverflow) {
  const struct {
    std::int64_t counts, frequency, nanoseconds;
  } cases[] = {
      {0, 10'000'000, 0},
      {3, 10'000'000, 300},
      {10'000'000, 10'000'000, 1'000'000'000},
      {3'579'545 + 1, 3'579'545, 1'000'000'279},  // the old ACPI timer's rate
      // Thirty years up at 10 MHz: counts * 1e9 alone would not fit in 64 bits.
      {9'467'280'000'000'000, 10'000'000, 946'728'000'000'000'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountsToNanoseconds(c.counts, c.frequency), c.nanoseconds)
        << c.counts << " at " << c.frequency;
  }
}

TEST(WindowsClock, RunsForwardAtRealSpeed) {
  const WindowsClock clock;
  ASSERT_TRUE(clock.hasPerformanceCounter());
  EXPECT_GT(clock.counterFrequency(), 0);
  const auto start = clock.now();
  EXPECT_GE(start, 1s);  // no reading is ever 0
  auto last = start;
  for (int i = 0; i < 1000; ++i) {
    const auto reading = clock.now();
    ASSERT_GE(reading, last);
    last = reading;
  }
  const auto before = std::chrono::steady_clock::now();
  Sleep(50);
  const auto realElapsed = std::chrono::steady_clock::now() - before;
  const auto elapsed = clock.now() - start;
  EXPECT_GE(elapsed, 45ms);
  EXPECT_LT(elapsed, realElapsed + 20ms);
  // An instant 200 ms ahead in machine time is 200 ms ahead in real time.
  const auto ahead = clock.realTimeAt(clock.now() + 200ms) - std::chrono::steady_clock::now();
  EXPECT_GT(ahead, 180ms);
  EXPECT_LT(ahead, 205ms);
}

TEST(WindowsClock, TheStopwatchMeasuresAWait) {
  const WindowsClock clock;
  sys::HiTimer timer(clock);
  ASSERT_FALSE(timer.Unavailable());
  const auto before = std::chrono::steady_clock::now();
  timer.WaitMilliseconds(30);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 29ms);
  EXPECT_GE(timer.Total(), 0.029);
  EXPECT_LT(timer.Total(), 1.0);
}

}  // namespace
}  // namespace zelkor::platform
