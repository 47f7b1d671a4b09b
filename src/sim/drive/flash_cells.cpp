/*
 * Applies erases and programs to the drive's storage, each clipped to the flash end and to what
 * DrivePower allows. Before any byte changes, beginChange clears the storage's whole flag.
 * restarted sets the flag again only when a change happened since power-up or the previous
 * restart.
 */
#include "sim/drive/flash_cells.h"

#include <algorithm>

namespace zelkor::sim {

void FlashCells::beginChange() {
  changed_ = true;
  if (storage_->whole()) storage_->setWhole(false);
}

bool FlashCells::restarted() {
  if (changed_) storage_->setWhole(true);
  changed_ = false;
  return storage_->whole();
}

std::size_t FlashCells::erase(std::size_t start, std::size_t length) {
  if (!power_->on() || start >= size()) return 0;
  // A range running past the end is cut: on a 0x200000-byte flash, erase(0x1FF000, 0x2000) clears
  // 0x1000 bytes.
  length = std::min(length, size() - start);
  beginChange();
  const std::size_t done = power_->erasable(length);
  std::fill_n(storage_->cells().begin() + std::ptrdiff_t(start), done, std::uint8_t{0xFF});
  power_->erased(done, length);
  return done;
}

std::size_t FlashCells::program(std::size_t at, std::span<const std::uint8_t> data, Program how) {
  if (!power_->on() || at >= size()) return 0;
  data = data.first(std::min(data.size(), size() - at));
  beginChange();
  const std::size_t done = power_->programmable(data.size());
  const auto cells = storage_->cells().subspan(at, done);
  for (std::size_t i = 0; i < done; ++i) {
    // In ClearBits mode only 1 bits can turn to 0: programming 0xF0 over a cell holding 0x3C
    // leaves 0x30.
    cells[i] = how == Program::Copy ? data[i] : std::uint8_t(cells[i] & data[i]);
  }
  power_->programmed(done);
  return done;
}

}  // namespace zelkor::sim
