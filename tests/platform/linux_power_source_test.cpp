/*
 * Checks LinuxPowerSource against fake power-supply class folders. Each case builds a folder per
 * supply with one file per attribute, points a new source at that tree, and compares the AC line
 * status and battery flag that the query reports.
 */
#include "platform/linux/linux_power_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace zelkor::platform {
namespace {

using Supply = std::map<std::string, std::string>;  // attribute -> content

// Builds a fake power-supply class folder from a list of supplies.
std::filesystem::path MakeTree(const std::string& name,
                               const std::map<std::string, Supply>& supplies) {
  // Emptied first, so supplies left by an earlier run never join this case's tree.
  const auto root = std::filesystem::path(::testing::TempDir()) / ("power-" + name);
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  for (const auto& [supply, attributes] : supplies) {
    std::filesystem::create_directories(root / supply);
    for (const auto& [attribute, content] : attributes) {
      // Each attribute is its own file holding one value and a newline, in the shape of a sysfs
      // attribute.
      std::ofstream(root / supply / attribute) << content << "\n";
    }
  }
  return root;
}

TEST(LinuxPowerSource, ReadsMainsAndBatteryLevel) {
  struct Case {
    const char* what;
    std::map<std::string, Supply> supplies;
    std::uint8_t ac;
    std::uint8_t battery;
  };
  // No supplies at all reads as mains with no battery. A capacity_level, when present, sets the
  // level. Without one, a capacity of 4 alone gives critical. A battery whose scope is Device is
  // skipped, so that machine counts as having no battery. A system battery with no Mains supply
  // beside it reads as AC offline.
  const Case cases[] = {
      {"desktop without supplies", {}, PowerStatus::kAcOnline, PowerStatus::kNoBattery},
      {"laptop on battery, level low",
       {{"AC", {{"type", "Mains"}, {"online", "0"}}},
        {"BAT0",
         {{"type", "Battery"},
          {"capacity_level", "Low"},
          {"capacity", "20"},
          {"status", "Discharging"}}}},
       PowerStatus::kAcOffline,
       PowerStatus::kBatteryLow},
      {"laptop on battery, critical",
       {{"AC", {{"type", "Mains"}, {"online", "0"}}},
        {"BAT0", {{"type", "Battery"}, {"capacity_level", "Critical"}, {"status", "Discharging"}}}},
       PowerStatus::kAcOffline,
       PowerStatus::kBatteryCritical},
      {"laptop charging",
       {{"AC", {{"type", "Mains"}, {"online", "1"}}},
        {"BAT0", {{"type", "Battery"}, {"capacity_level", "Normal"}, {"status", "Charging"}}}},
       PowerStatus::kAcOnline,
       PowerStatus::kBatteryHigh | PowerStatus::kBatteryCharging},
      {"no level, judged by charge",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "4"}, {"status", "Discharging"}}}},
       PowerStatus::kAcOffline,
       PowerStatus::kBatteryCritical},
      {"a mouse battery is not the machine's",
       {{"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity_level", "Low"}}}},
       PowerStatus::kAcOnline,
       PowerStatus::kNoBattery},
  };
  // The index gives each case its own folder, power-0, power-1 and so on.
  int index = 0;
  for (const Case& c : cases) {
    LinuxPowerSource source(MakeTree(std::to_string(index++), c.supplies));
    const auto status = source.query();
    ASSERT_TRUE(status) << c.what;
    EXPECT_EQ(status->acLineStatus, c.ac) << c.what;
    EXPECT_EQ(status->batteryFlag, c.battery) << c.what;
  }
}

}  // namespace
}  // namespace zelkor::platform
