#pragma once
// The one way a simulated drive's flash cells change, whichever part of the drive changes them
// (its own programming routine, the serial-flash window's chip, the parallel chip behind the
// kernel driver): an erase sets cells to 0xFF, programming writes bytes (or, as flash does,
// only clears bits). Before the first change the drive's programming record turns to "not
// whole", so a drive that loses its power half way knows it at the next power-up; the power
// faults decide how far a change gets.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/drive/drive_power.h"
#include "sim/drive/flash_storage.h"

namespace zelkor::sim {

class FlashCells {
 public:
  enum class Program : std::uint8_t {
    Copy,      // the byte is written as it is (the cell was erased by the same routine)
    ClearBits  // the cell becomes old AND new, as programming flash does
  };

  FlashCells(FlashStorage& storage, DrivePower& power) : storage_(&storage), power_(&power) {}

  std::size_t size() const { return storage_->cells().size(); }
  std::span<const std::uint8_t> bytes() const { return storage_->cells(); }

  // Both change as much as the power allows and report how many bytes they changed.
  std::size_t erase(std::size_t start, std::size_t length);
  std::size_t program(std::size_t at, std::span<const std::uint8_t> data, Program how);

  // The drive restarts from its flash. A restart after a change this power-up ends the
  // programming (the firmware is whole again); one without a change (a boot block restarted
  // before anything was flashed) leaves the record as it was. Returns whether it is whole.
  bool restarted();

 private:
  void beginChange();

  FlashStorage* storage_;
  DrivePower* power_;
  bool changed_ = false;  // a change since power-up or the last restart
};

}  // namespace zelkor::sim
