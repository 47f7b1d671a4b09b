/*
 * Builds a power status from the power-supply entries. Mains and USB supplies decide the AC line.
 * The first system battery supplies the battery flag and percentage, and decides the AC line when
 * no mains-type supply exists. LevelFlag turns the reported capacity level, or else the charge
 * percentage, into one battery flag.
 */
#include "platform/linux/linux_power_source.h"

#include <string>
#include <system_error>

#include "platform/linux/sysfs_attribute.h"

namespace zelkor::platform {

namespace {

std::uint8_t LevelFlag(const std::string& level, const std::string& capacity) {
  if (level == "Critical") return PowerStatus::kBatteryCritical;
  if (level == "Low") return PowerStatus::kBatteryLow;
  if (level == "Normal" || level == "High" || level == "Full") return PowerStatus::kBatteryHigh;
  // No level reported: judge by the charge as the classic thresholds do.
  if (capacity.empty()) return PowerStatus::kBatteryUnknown;
  // std::stoi throws on text that is not a number, and query catches this and reports the battery
  // as unknown. With no level reported, a capacity of 20 gives low and 4 gives critical.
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
      const std::string type = ReadSysfsAttribute(entry.path() / "type");
      if (type == "Mains" || type == "USB") {
        mainsSeen = true;
        if (ReadSysfsAttribute(entry.path() / "online") == "1") mainsOnline = true;
      } else if (type == "Battery" && ReadSysfsAttribute(entry.path() / "scope") != "Device") {
        // The first system battery speaks for the machine; device batteries (mice) don't count.
        if (batterySeen) continue;
        batterySeen = true;
        const std::string capacity = ReadSysfsAttribute(entry.path() / "capacity");
        try {
          batteryFlag = LevelFlag(ReadSysfsAttribute(entry.path() / "capacity_level"), capacity);
          if (!capacity.empty())
            status.batteryLifePercent = static_cast<std::uint8_t>(std::stoi(capacity));
        } catch (const std::exception&) {
          batteryFlag = PowerStatus::kBatteryUnknown;
        }
        batteryState = ReadSysfsAttribute(entry.path() / "status");
        // The charging bit is ORed onto the level flag, so a low battery that is charging carries
        // both bits.
        if (batteryState == "Charging") batteryFlag |= PowerStatus::kBatteryCharging;
      }
    }
  }
  if (mainsSeen) {
    status.acLineStatus = mainsOnline ? PowerStatus::kAcOnline : PowerStatus::kAcOffline;
  } else if (batterySeen) {
    // With no mains-type supply, only a Discharging battery means the machine is off mains; every
    // other battery state counts as online.
    status.acLineStatus =
        batteryState == "Discharging" ? PowerStatus::kAcOffline : PowerStatus::kAcOnline;
  } else {
    status.acLineStatus = PowerStatus::kAcOnline;
  }
  status.batteryFlag = batteryFlag;
  return status;
}

}  // namespace zelkor::platform
