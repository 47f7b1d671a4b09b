#pragma once
// Where a simulated drive's flash lives: its cells and the programming record the drive keeps
// beside them, in memory (gone with the program) or in a file mapped shared, so that every byte
// programmed reaches the file at once and survives the program being killed half way, as a
// real flash survives a power loss. The file holds the cells, then a 16-byte record: the text
// "ZELKORFL", the state byte (0 whole, 1 programming), seven zero bytes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "sim/drive/shared_file_mapping.h"

namespace zelkor::sim {

class FlashStorage {
 public:
  static constexpr std::size_t kRecordSize = 16;

  // In memory: `initial`, padded with erased cells (0xFF) to `size`; the record says whole.
  FlashStorage(std::size_t size, const std::vector<std::uint8_t>& initial);
  // Kept in `file`: opened when it exists, else created holding `initial` (padded likewise).
  // Throws std::runtime_error when it cannot be created or mapped, or holds another size.
  FlashStorage(const std::filesystem::path& file, std::size_t size,
               const std::vector<std::uint8_t>& initial);
  ~FlashStorage();
  FlashStorage(const FlashStorage&) = delete;
  FlashStorage& operator=(const FlashStorage&) = delete;

  std::span<std::uint8_t> cells() { return cells_; }
  std::span<const std::uint8_t> cells() const { return cells_; }

  // The drive's own record: false from the first change of a programming until the drive has
  // finished it.
  bool whole() const;
  void setWhole(bool whole);

  // The size a kept file of a flash of `size` bytes has.
  static std::uintmax_t FileSize(std::size_t size) { return size + kRecordSize; }

 private:
  std::vector<std::uint8_t> memory_;            // cells and record when nothing is kept
  std::unique_ptr<SharedFileMapping> mapping_;  // the kept flash file, when there is one
  std::span<std::uint8_t> cells_;
  std::span<std::uint8_t> record_;
};

}  // namespace zelkor::sim
