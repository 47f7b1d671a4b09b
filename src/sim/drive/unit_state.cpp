/*
 * Tracks a drive's readiness from a boot deadline and a spin-up deadline on the caller's clock,
 * together with one pending unit attention and the tray, disc and background-format state. The
 * constructor seeds them from the configuration, and restart() arms boot and attention again.
 */
#include "sim/drive/unit_state.h"

namespace zelkor::sim {

namespace {
// Converts fractional seconds to nanoseconds, truncating; e.g. 1.5 gives 1500000000.
UnitState::Time Seconds(double s) {
  return std::chrono::duration_cast<UnitState::Time>(std::chrono::duration<double>(s));
}
}  // namespace

UnitState::UnitState(const DriveConfig& config, Time now)
    : config_(&config),
      trayOpen_(config.trayOpen),
      disc_(config.disc),
      backgroundFormat_(config.disc == DiscKind::Formatting ? 2 : 0) {
  bootUntil_ = now + Seconds(config.readyAfterSeconds);
  if (config.powerOnAttention) attention_ = sense::kPowerOn;
}

void UnitState::restart(Time now, double seconds) {
  // Replaces any pending attention with power-on.
  attention_ = sense::kPowerOn;
  bootUntil_ = now + Seconds(seconds);
  stopped_ = false;
}

std::optional<Sense> UnitState::takeUnitAttention() {
  // Reported once: a second call returns empty.
  std::optional<Sense> pending = attention_;
  attention_.reset();
  return pending;
}

Sense UnitState::readiness(Time now) const {
  // Order decides which cause wins: booting, then tray open, then no disc, then spin-up, which is
  // armed only when a disc is loaded.
  if (booting(now)) return sense::kBecomingReady;
  if (trayOpen_) return sense::kNoMediumTrayOpen;
  if (disc_ == DiscKind::None) return sense::kNoMediumTrayClosed;
  if (now < spinUpUntil_) return sense::kBecomingReady;
  return sense::kNone;
}

Sense UnitState::startStop(bool loadEject, bool start, Time now) {
  // Without LoEj only the stopped flag changes; tray and disc stay as they are.
  if (!loadEject) {
    stopped_ = !start;
    return sense::kNone;
  }
  if (!start) {
    if (config_->ejectLocked) return sense::kRemovalPrevented;
    trayOpen_ = true;
    if (config_->operatorTakesDisc) {
      disc_ = DiscKind::None;
      backgroundFormat_ = 0;
    }
    return sense::kNone;
  }
  if (trayOpen_) {
    if (!config_->trayLoads) return sense::kLoadFailed;
    trayOpen_ = false;
    // Loading a disc arms spin-up and a medium-changed attention; an empty tray or one already
    // closed arms neither.
    if (disc_ != DiscKind::None) {
      spinUpUntil_ = now + Seconds(config_->spinUpSeconds);
      attention_ = sense::kMediumChanged;
    }
  }
  stopped_ = false;
  return sense::kNone;
}

std::uint8_t UnitState::mediaStatus() const {
  std::uint8_t status = 0;
  if (trayOpen_) status |= 0x01;
  if (disc_ != DiscKind::None) status |= 0x02;
  return status;
}

Sense UnitState::closeSession() {
  ++closeSessions_;
  // E.g. with formatStopsAfter 2, the second close session moves a running format (2) to stopped
  // (1).
  if (backgroundFormat_ == 2 && closeSessions_ >= config_->formatStopsAfter) backgroundFormat_ = 1;
  return sense::kNone;
}

}  // namespace zelkor::sim
