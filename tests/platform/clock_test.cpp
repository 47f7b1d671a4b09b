#include "platform/clock.h"

#include <gtest/gtest.h>

namespace zelkor::platform {
namespace {

using namespace std::chrono_literals;

TEST(SteadyClock, ScaledMachineTimeMapsBackToRealTime) {
  SteadyClock clock(1000.0);
  const auto start = std::chrono::steady_clock::now();
  clock.sleepFor(2s);  // two machine seconds
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  const auto t = clock.now();
  // The real instant of a machine time is never before that time is reached. A busy wait, since
  // some systems' sleeps may end a little early by the steady clock.
  const auto until = clock.realTimeAt(t + 50ms);
  while (std::chrono::steady_clock::now() < until) {
  }
  EXPECT_GE(clock.now(), t + 50ms);
}

TEST(SteadyClock, CounterIsNeverZeroAndAbsentWithoutCounter) {
  EXPECT_GT(SteadyClock().performanceCounter(), 0);
  EXPECT_EQ(SteadyClock(1.0, false).performanceCounter(), 0);
  EXPECT_THROW(SteadyClock(0.0), std::invalid_argument);
}

}  // namespace
}  // namespace zelkor::platform
