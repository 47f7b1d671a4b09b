#pragma once
// The power status from the kernel's power-supply class (/sys/class/power_supply).
#include <filesystem>

#include "platform/power_source.h"

namespace zelkor::platform {

class LinuxPowerSource final : public PowerSource {
 public:
  explicit LinuxPowerSource(std::filesystem::path root = "/sys/class/power_supply")
      : root_(std::move(root)) {}
  std::optional<PowerStatus> query() const override;

 private:
  std::filesystem::path root_;
};

}  // namespace zelkor::platform
