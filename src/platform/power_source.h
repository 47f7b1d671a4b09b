#pragma once
// The system power status, in the values the rest of the program compares against.
#include <cstdint>
#include <optional>

namespace zelkor::platform {

struct PowerStatus {
  static constexpr std::uint8_t kAcOffline = 0;
  static constexpr std::uint8_t kAcOnline = 1;
  static constexpr std::uint8_t kAcUnknown = 255;

  static constexpr std::uint8_t kBatteryHigh = 1;
  static constexpr std::uint8_t kBatteryLow = 2;
  static constexpr std::uint8_t kBatteryCritical = 4;
  static constexpr std::uint8_t kBatteryCharging = 8;
  static constexpr std::uint8_t kNoBattery = 128;
  static constexpr std::uint8_t kBatteryUnknown = 255;

  std::uint8_t acLineStatus = kAcUnknown;
  std::uint8_t batteryFlag = kBatteryUnknown;
  std::uint8_t batteryLifePercent = 255;  // 255 = unknown
  bool operator==(const PowerStatus&) const = default;
};

class PowerSource {
 public:
  virtual ~PowerSource() = default;
  // No value when the query fails.
  virtual std::optional<PowerStatus> query() const = 0;
};

}  // namespace zelkor::platform
