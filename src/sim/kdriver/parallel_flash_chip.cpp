/*
 * Holds the table of known parallel flash parts, looks rows up by ID pair or by the flash size
 * they must fit, and models one chip over the drive's FlashCells. The chip checks each request
 * against its kind and reachable size, consumes the configured write and erase faults, and spends
 * the operation's time on the machine clock. Only then does it erase or program the shared cells.
 * Reads go straight to the cells, with an optional flipped bit.
 */
#include "sim/kdriver/parallel_flash_chip.h"

#include <algorithm>

namespace zelkor::sim {

namespace {

constexpr auto P = ParallelChipKind::PageWrite;
constexpr auto B = ParallelChipKind::ByteProgram;

}  // namespace

const std::vector<ParallelChipRow>& ParallelChipRows() {
  static const std::vector<ParallelChipRow> rows = {
      {0xBF, 0xD8, B, 0x100000}, {0x20, 0xEF, B, 0x80000}, {0x37, 0x34, B, 0x80000},
      {0x37, 0xB5, B, 0x80000},  {0x37, 0x86, B, 0x80000}, {0x1F, 0x13, B, 0x80000},
      {0x1C, 0x04, B, 0x80000},  {0x7F, 0xAE, B, 0x80000}, {0x7F, 0xAF, B, 0x80000},
      {0xC2, 0xB6, B, 0x80000},  {0xC2, 0xB5, B, 0x80000}, {0xC2, 0x4F, B, 0x80000},
      {0xC2, 0xA4, B, 0x80000},  {0xBF, 0xD7, B, 0x80000}, {0xBF, 0xB7, B, 0x80000},
      {0xBF, 0x87, B, 0x80000},  {0xDA, 0x46, P, 0x80000}, {0x37, 0x8C, B, 0x40000},
      {0x37, 0x0D, B, 0x40000},  {0x1F, 0x07, B, 0x40000}, {0x1F, 0x08, B, 0x40000},
      {0x8C, 0x00, B, 0x40000},  {0x1C, 0x92, B, 0x40000}, {0x1C, 0x97, B, 0x40000},
      {0xAD, 0xB0, B, 0x40000},  {0x7F, 0xA1, B, 0x40000}, {0x7F, 0xA2, B, 0x40000},
      {0x7F, 0xAF, B, 0x40000},  {0x40, 0x02, B, 0x40000}, {0x40, 0xA2, B, 0x40000},
      {0xC2, 0xB0, B, 0x40000},  {0xC2, 0x34, B, 0x40000}, {0x9D, 0x1D, B, 0x40000},
      {0xBF, 0xB6, B, 0x40000},  {0xBF, 0xD6, B, 0x40000}, {0xDA, 0x0B, B, 0x40000},
      {0xDA, 0x45, P, 0x40000},  {0xDA, 0xB5, B, 0x40000}, {0x01, 0x20, B, 0x20000},
      {0x01, 0xED, B, 0x20000},  {0x01, 0x6D, B, 0x20000}, {0x9D, 0x1C, B, 0x20000},
      {0x37, 0xA1, B, 0x20000},  {0x37, 0x4C, B, 0x20000}, {0x1F, 0xD5, P, 0x20000},
      {0x1F, 0x05, B, 0x20000},  {0x1F, 0x04, B, 0x20000}, {0x40, 0x01, B, 0x20000},
      {0x40, 0xA1, B, 0x20000},  {0xC2, 0x18, B, 0x20000}, {0xC2, 0x19, B, 0x20000},
      {0xBF, 0x01, B, 0x20000},  {0xBF, 0x07, P, 0x20000}, {0xBF, 0xD5, B, 0x20000},
      {0xBF, 0xB5, B, 0x20000},  {0x7F, 0xA0, B, 0x20000}, {0x7F, 0xA3, B, 0x20000},
      {0xDA, 0xC1, P, 0x20000},  {0xDA, 0x06, P, 0x20000}, {0xDA, 0xA1, B, 0x20000},
      {0x20, 0x20, B, 0x20000},  {0x1F, 0x03, B, 0x10000}, {0x1F, 0x5D, P, 0x10000},
      {0x1F, 0x3D, P, 0x10000},  {0xC2, 0x17, B, 0x10000}, {0xBF, 0x5D, P, 0x10000},
      {0xBF, 0xB4, B, 0x10000},  {0xBF, 0xD4, B, 0x10000}, {0xDA, 0xC8, P, 0x10000},
  };
  return rows;
}

const ParallelChipRow* FindParallelChip(std::uint8_t manufacturer, std::uint8_t device) {
  const auto& rows = ParallelChipRows();
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const ParallelChipRow& row) {
    return row.manufacturer == manufacturer && row.device == device;
  });
  return it == rows.end() ? nullptr : &*it;
}

// This relies on the rows being largest first: for a flash of 0x60000 bytes, the first row of size
// 0x40000 is returned. A flash smaller than every row gets the last row, which the chip then clips
// to the memory size.
ParallelChipRow DefaultParallelChip(std::size_t flashSize) {
  for (const ParallelChipRow& row : ParallelChipRows()) {
    if (row.size <= flashSize) return row;
  }
  return ParallelChipRows().back();
}

ParallelFlashChip::ParallelFlashChip(ParallelChipRow row, FlashCells& memory,
                                     const platform::Clock& clock, ParallelFlashFaults faults,
                                     ParallelFlashTiming timing)
    : row_(row),
      memory_(&memory),
      size_(std::min<std::size_t>(row.size, memory.size())),
      clock_(&clock),
      faults_(faults),
      timing_(timing) {
  // Rewrites the row's size to the clipped value so that size() reports the bytes the chip really
  // reaches.
  row_.size = std::uint32_t(size_);
}

void ParallelFlashChip::spend(std::chrono::nanoseconds duration) const {
  clock_->sleepFor(duration);
}

bool ParallelFlashChip::writeFault() {
  // One counter serves both page and byte writes: with writeFails set to 1, the first block write
  // of either kind fails and later ones go through.
  if (faults_.writeFails < 0) return true;
  if (writesFailed_ < faults_.writeFails) {
    ++writesFailed_;
    return true;
  }
  return false;
}

bool ParallelFlashChip::eraseChip() {
  // A failing erase still spends the full erase time and changes no cell; with eraseFails
  // negative, the counter keeps counting up.
  if (faults_.eraseFails < 0 || erasesFailed_ < faults_.eraseFails) {
    ++erasesFailed_;
    spend(timing_.chipErase);
    return false;
  }
  spend(timing_.chipErase);
  // Success requires the cells to report every reachable byte as erased.
  return memory_->erase(0, size_) == size_;
}

bool ParallelFlashChip::writePage(std::uint32_t address,
                                  std::span<const std::uint8_t, kBlockSize> data) {
  // A page is written whole, at its own boundary.
  if (row_.kind != ParallelChipKind::PageWrite || address % kBlockSize != 0 ||
      std::size_t(address) + kBlockSize > size_) {
    return false;
  }
  // A faulted write returns without spending time or changing the cells.
  if (writeFault()) return false;
  spend(timing_.pageWrite);
  // The page erases itself before it takes the new bytes.
  return memory_->erase(address, kBlockSize) == kBlockSize &&
         memory_->program(address, data, FlashCells::Program::Copy) == kBlockSize;
}

bool ParallelFlashChip::writeBytes(std::uint32_t address,
                                   std::span<const std::uint8_t, kBlockSize> data) {
  // Byte-program blocks need no alignment, only to fit below size_.
  if (row_.kind != ParallelChipKind::ByteProgram || std::size_t(address) + kBlockSize > size_) {
    return false;
  }
  if (writeFault()) return false;
  // With the default timing this spends 128 × 20,000 ns, which is 2.56 ms, per block.
  spend(timing_.byteProgram * std::int64_t(kBlockSize));
  // Programming only clears bits: a cell not erased keeps the zeros it had.
  return memory_->program(address, data, FlashCells::Program::ClearBits) == kBlockSize;
}

std::optional<std::uint8_t> ParallelFlashChip::readByte(std::uint32_t address) const {
  if (address >= size_) return std::nullopt;
  std::uint8_t value = memory_->bytes()[address];
  // The flip applies only to what is read, and the stored cell is unchanged; readBlock sees it too
  // because it reads through readByte.
  if (faults_.badByte == address) value ^= 0x01;
  return value;
}

bool ParallelFlashChip::readBlock(std::uint32_t address,
                                  std::span<std::uint8_t, kReadBlockSize> out) const {
  if (std::size_t(address) + kReadBlockSize > size_) return false;
  // The range check above keeps every address here below size_, so each readByte returns a value.
  for (std::size_t i = 0; i < kReadBlockSize; ++i) out[i] = *readByte(address + std::uint32_t(i));
  return true;
}

}  // namespace zelkor::sim
