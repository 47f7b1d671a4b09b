#pragma once
// The power status as GetSystemPowerStatus reports it; its fields are the values PowerStatus
// keeps.
#include "platform/power_source.h"

namespace zelkor::platform {

class WindowsPowerSource final : public PowerSource {
 public:
  std::optional<PowerStatus> query() const override;
};

}  // namespace zelkor::platform
