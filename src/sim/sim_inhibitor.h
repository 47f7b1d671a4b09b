#pragma once
// The simulated machine's login manager as far as inhibitor locks go: it grants the lock when
// `[inhibitor] available` says it exists, and counts what is held. The lock holds nothing off,
// since the machine never shuts down by itself; the transcript records taking and releasing.
#include <atomic>

#include "platform/shutdown_inhibitor.h"
#include "sim/machine_config.h"

namespace zelkor::sim {

class SimInhibitor final : public platform::ShutdownInhibitor {
 public:
  explicit SimInhibitor(const InhibitorConfig& config) : config_(config) {}
  // Locks held now.
  int held() const { return held_.load(); }

 protected:
  std::unique_ptr<platform::InhibitorLock> performTake(std::string_view who, std::string_view why,
                                                       std::string* problem) override;

 private:
  InhibitorConfig config_;
  std::atomic<int> held_{0};
};

}  // namespace zelkor::sim
