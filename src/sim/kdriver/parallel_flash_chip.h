#pragma once
// A parallel flash chip as the kernel driver reaches it behind the drive's controller: the
// identification, a whole-chip erase, block writes of 128 bytes and reads of single bytes and of
// 256-byte blocks. Its memory is the drive's flash itself.
//
// Two programming kinds exist. A page-write chip takes a 128-byte block at a block boundary and
// writes it whole (it erases the block by itself); it has no use for a chip erase. A
// byte-program chip programs each byte by clearing bits (the cell becomes old AND new), so it
// must be erased (every cell 0xFF) before it is written. A chip refuses the block write of the
// other kind. Every operation that changes the memory takes machine time, which the chip spends
// on the machine clock before it answers, as the driver waits for it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "sim/drive/flash_cells.h"

namespace zelkor::sim {

enum class ParallelChipKind : std::uint8_t { PageWrite = 0, ByteProgram = 1 };

struct ParallelChipRow {
  std::uint8_t manufacturer = 0;
  std::uint8_t device = 0;
  ParallelChipKind kind = ParallelChipKind::ByteProgram;
  std::uint32_t size = 0;
};

// The parallel parts a drive of this controller family carries, largest first. A pair occurs
// twice in the list (7F AF, in two sizes); a host that looks it up takes the first.
const std::vector<ParallelChipRow>& ParallelChipRows();
const ParallelChipRow* FindParallelChip(std::uint8_t manufacturer, std::uint8_t device);
// The chip a drive carries unless its machine file names one: the largest part that fits in its
// flash. Flash sizes are multiples of 64 KB, the smallest part's size, so there always is one.
ParallelChipRow DefaultParallelChip(std::size_t flashSize);

struct ParallelFlashTiming {
  std::chrono::nanoseconds byteProgram{20'000};    // per byte of a byte-program block
  std::chrono::nanoseconds pageWrite{10'000'000};  // one 128-byte page
  std::chrono::nanoseconds chipErase{100'000'000};
};

// Faults of the chip, counted over the chip's life.
struct ParallelFlashFaults {
  int writeFails = 0;  // block writes that fail before one succeeds; -1: every one
  int eraseFails = 0;  // chip erases that fail likewise; -1: every one
  std::optional<std::uint32_t> badByte;  // this cell always reads back with bit 0 flipped
};

class ParallelFlashChip {
 public:
  static constexpr std::size_t kBlockSize = 128;
  static constexpr std::size_t kReadBlockSize = 256;

  // The chip covers the first `row.size` bytes of `memory` (the drive's flash may be larger; the
  // rest is out of the chip's reach). A row with IDs no part has makes the chip of unknown IDs.
  ParallelFlashChip(ParallelChipRow row, FlashCells& memory, const platform::Clock& clock,
                    ParallelFlashFaults faults = {}, ParallelFlashTiming timing = {});

  std::uint8_t manufacturer() const { return row_.manufacturer; }
  std::uint8_t device() const { return row_.device; }
  ParallelChipKind kind() const { return row_.kind; }
  std::uint32_t size() const { return row_.size; }

  // Each false when the chip refuses or fails the operation.
  bool eraseChip();
  bool writePage(std::uint32_t address, std::span<const std::uint8_t, kBlockSize> data);
  bool writeBytes(std::uint32_t address, std::span<const std::uint8_t, kBlockSize> data);
  std::optional<std::uint8_t> readByte(std::uint32_t address) const;
  bool readBlock(std::uint32_t address, std::span<std::uint8_t, kReadBlockSize> out) const;

 private:
  bool writeFault();
  void spend(std::chrono::nanoseconds duration) const;

  ParallelChipRow row_;
  FlashCells* memory_;
  std::size_t size_;  // the bytes of the flash the chip reaches
  const platform::Clock* clock_;
  ParallelFlashFaults faults_;
  ParallelFlashTiming timing_;
  int writesFailed_ = 0;
  int erasesFailed_ = 0;
};

}  // namespace zelkor::sim
