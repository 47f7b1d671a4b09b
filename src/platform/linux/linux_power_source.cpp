#include "platform/linux/linux_power_source.h"

#include <fstream>
#include <string>
#include <system_error>

namespace zelkor::platform {

namespace {

std::string ReadAttribute(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

std::uint8_t LevelFlag(const std::string& level, const std::string& capacity) {
  if (level == "Critical") return PowerStatus::kBatteryCritical;
  if (level == "Low") return PowerStatus::kBatteryLow;
  if (level == "Normal" || level == "High" || level == "Full") return PowerStatus::kBatteryHigh;
  // No level reported: judge by the charge as the classic thresholds do.
  if (capacity.empty()) return PowerStatus::kBatteryUnknown;
  const int percent = std::stoi(capacity);
  if (percent < 5) return PowerStatus::kBatteryCritical;
  if (percent < 33) return PowerStatus::kBatteryLow;
  return PowerStatus::kBatteryHigh;
}

}  // namespace

std::optional<PowerStatus> LinuxPowerSource::query() const {
  std::error_code error;
  PowerStatus status;
  bool mainsSeen = false;
  bool mainsOnline = false;
  bool batterySeen = false;
  std::string batteryState;
  std::uint8_t batteryFlag = PowerStatus::kNoBattery;

  std::filesystem::directory_iterator entries(root_, error);
  // A machine without the class at all is a desktop on mains power.
  if (!error) {
    for (const auto& entry : entries) {
      const std::string type = ReadAttribute(entry.path() / "type");
      if (type == "Mains" || type == "USB") {
        mainsSeen = true;
        if (ReadAttribute(entry.path() / "online") == "1") mainsOnline = true;
      } else if (type == "Battery" && ReadAttribute(entry.path() / "scope") != "Device") {
        // The first system battery speaks for the machine; device batteries (mice) don't count.
        if (batterySeen) continue;
        batterySeen = true;
        const std::string capacity = ReadAttribute(entry.path() / "capacity");
        try {
          batteryFlag = LevelFlag(ReadAttribute(entry.path() / "capacity_level"), capacity);
          if (!capacity.empty())
            status.batteryLifePercent = static_cast<std::uint8_t>(std::stoi(capacity));
        } catch (const std::exception&) {
          batteryFlag = PowerStatus::kBatteryUnknown;
        }
        batteryState = ReadAttribute(entry.path() / "status");
        if (batteryState == "Charging") batteryFlag |= PowerStatus::kBatteryCharging;
      }
    }
  }
  if (mainsSeen) {
    status.acLineStatus = mainsOnline ? PowerStatus::kAcOnline : PowerStatus::kAcOffline;
  } else if (batterySeen) {
    status.acLineStatus =
        batteryState == "Discharging" ? PowerStatus::kAcOffline : PowerStatus::kAcOnline;
  } else {
    status.acLineStatus = PowerStatus::kAcOnline;
  }
  status.batteryFlag = batteryFlag;
  return status;
}

}  // namespace zelkor::platform
