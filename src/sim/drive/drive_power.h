#pragma once
// A simulated drive's power and the machine file's power cuts: after a number of commands the
// drive took through any of its doors, after a number of flash bytes programmed, or half way
// through its first erase. A cut of the whole machine ends the program at once, as a power loss
// does: nothing more is reported and the flash stays as far as it got. A cut of the drive alone
// leaves the program running with a drive that answers nothing more until the next power-up
// (the next run).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/drive/drive_config.h"

namespace zelkor::sim {

class DrivePower {
 public:
  explicit DrivePower(const std::vector<FaultConfig>& faults);

  bool on() const { return on_; }
  // One command reaches the drive; false when it finds no power (this command may have been the
  // one the cut waited for).
  bool command();
  // How many of `wanted` bytes get programmed before the power fails; then `programmed` with
  // the count done, which cuts the power once the fault's count is reached.
  std::size_t programmable(std::size_t wanted) const;
  void programmed(std::size_t done);
  // How many of `wanted` bytes an erase clears before the power fails; then `erased`.
  std::size_t erasable(std::size_t wanted) const;
  void erased(std::size_t done, std::size_t wanted);

 private:
  void cut();

  std::atomic<bool> on_{true};  // read by the doors without the drive's lock
  bool wholeMachine_ = true;
  std::optional<std::uint64_t> afterCommands_;
  std::optional<std::uint64_t> afterBytes_;
  bool duringErase_ = false;
  std::uint64_t commands_ = 0;
  std::uint64_t programmed_ = 0;
};

}  // namespace zelkor::sim
