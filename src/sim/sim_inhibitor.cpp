/*
 * Grants the simulated inhibitor lock: each lock raises the shared held count when made and lowers
 * it when destroyed, so the count tracks the locks still alive.
 */
#include "sim/sim_inhibitor.h"

namespace zelkor::sim {

namespace {

class SimInhibitorLock final : public platform::InhibitorLock {
 public:
  explicit SimInhibitorLock(std::atomic<int>& held) : held_(held) { ++held_; }
  ~SimInhibitorLock() override { --held_; }
  SimInhibitorLock(const SimInhibitorLock&) = delete;
  SimInhibitorLock& operator=(const SimInhibitorLock&) = delete;

 private:
  std::atomic<int>& held_;
};

}  // namespace

std::unique_ptr<platform::InhibitorLock> SimInhibitor::performTake(std::string_view,
                                                                   std::string_view,
                                                                   std::string* problem) {
  // When unavailable, no lock is made, the count stays put, and the reason is written only when
  // `problem` is non-null.
  if (!config_.available) {
    if (problem) *problem = "the machine's login manager cannot be reached";
    return nullptr;
  }
  return std::make_unique<SimInhibitorLock>(held_);
}

}  // namespace zelkor::sim
