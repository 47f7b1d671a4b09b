/*
 * Copies the AC line, battery flag and battery percent of GetSystemPowerStatus unchanged into a
 * PowerStatus; a failing call gives no status.
 */
#include "platform/windows/windows_power_source.h"

#include <windows.h>

namespace zelkor::platform {

std::optional<PowerStatus> WindowsPowerSource::query() const {
  SYSTEM_POWER_STATUS system{};
  if (!GetSystemPowerStatus(&system)) return std::nullopt;
  PowerStatus status;
  status.acLineStatus = system.ACLineStatus;
  status.batteryFlag = system.BatteryFlag;
  status.batteryLifePercent = system.BatteryLifePercent;
  return status;
}

}  // namespace zelkor::platform
