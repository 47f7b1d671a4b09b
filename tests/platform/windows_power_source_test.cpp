// The power status as the program reads it: each field in its place, with values the system
// defines (Wine on a machine without a battery: AC online, battery flag 128).
#include "platform/windows/windows_power_source.h"

#include <gtest/gtest.h>

namespace zelkor::platform {
namespace {

TEST(WindowsPowerSource, FieldsHoldTheSystemsValues) {
  const std::optional<PowerStatus> status = WindowsPowerSource().query();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->acLineStatus == PowerStatus::kAcOffline ||
              status->acLineStatus == PowerStatus::kAcOnline ||
              status->acLineStatus == PowerStatus::kAcUnknown)
      << int(status->acLineStatus);
  constexpr unsigned kKnownFlags = PowerStatus::kBatteryHigh | PowerStatus::kBatteryLow |
                                   PowerStatus::kBatteryCritical | PowerStatus::kBatteryCharging |
                                   PowerStatus::kNoBattery;
  EXPECT_TRUE(status->batteryFlag == PowerStatus::kBatteryUnknown ||
              (status->batteryFlag & ~kKnownFlags) == 0)
      << int(status->batteryFlag);
  EXPECT_TRUE(status->batteryLifePercent <= 100 || status->batteryLifePercent == 255)
      << int(status->batteryLifePercent);
  if (status->batteryFlag == PowerStatus::kNoBattery) {
    // A machine without a battery runs on mains.
    EXPECT_EQ(status->acLineStatus, PowerStatus::kAcOnline);
  }
}

}  // namespace
}  // namespace zelkor::platform
