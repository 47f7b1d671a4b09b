#pragma once
// Readiness, unit attention, tray and disc of a simulated drive, on the machine's clock.
#include <chrono>
#include <cstdint>
#include <optional>

#include "sim/drive/drive_config.h"
#include "sim/drive/sense.h"

namespace zelkor::sim {

class UnitState {
 public:
  using Time = std::chrono::nanoseconds;

  UnitState(const DriveConfig& config, Time now);

  // The firmware starts again (power-on, or after programming its flash): a unit attention
  // and a becoming-ready phase of `seconds`.
  void restart(Time now, double seconds);

  // A pending unit attention, taken (reported once).
  std::optional<Sense> takeUnitAttention();
  bool unitAttentionPending() const { return attention_.has_value(); }
  // While the firmware boots, only identity and status commands are served.
  bool booting(Time now) const { return now < bootUntil_; }
  // TEST UNIT READY's answer apart from unit attention.
  Sense readiness(Time now) const;

  Sense startStop(bool loadEject, bool start, Time now);
  // GET EVENT STATUS NOTIFICATION, media class: media status byte.
  std::uint8_t mediaStatus() const;
  bool trayOpen() const { return trayOpen_; }
  bool discPresent() const { return disc_ != DiscKind::None; }
  DiscKind disc() const { return disc_; }
  std::uint8_t backgroundFormat() const { return backgroundFormat_; }
  Sense closeSession();
  int closeSessions() const { return closeSessions_; }
  bool stopped() const { return stopped_; }

 private:
  const DriveConfig* config_;
  std::optional<Sense> attention_;
  Time bootUntil_{0};
  Time spinUpUntil_{0};
  bool trayOpen_;
  DiscKind disc_;
  std::uint8_t backgroundFormat_;  // 0 none, 1 stopped, 2 in progress, 3 complete
  int closeSessions_ = 0;
  bool stopped_ = false;
};

}  // namespace zelkor::sim
