/*
 * Answers power queries from the machine file: nullopt when the query is configured to fail,
 * otherwise the configured status.
 */
#pragma once
#include "platform/power_source.h"
#include "sim/machine_config.h"

namespace zelkor::sim {

class SimPowerSource final : public platform::PowerSource {
 public:
  explicit SimPowerSource(const PowerConfig& config) : config_(config) {}
  std::optional<platform::PowerStatus> query() const override {
    if (!config_.queryWorks) return std::nullopt;
    return config_.status;
  }

 private:
  PowerConfig config_;
};

}  // namespace zelkor::sim
