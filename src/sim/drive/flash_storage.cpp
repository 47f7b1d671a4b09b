/*
 * Holds a flash as one block of size plus 16 bytes, in a vector or a shared file mapping, with
 * cells_ spanning the first size bytes and record_ the 16 after them. A new flash is filled from
 * the image and marked whole. A kept file is accepted by its magic text alone, so a state byte
 * left at programming survives the reopen.
 */
#include "sim/drive/flash_storage.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace zelkor::sim {

namespace {

constexpr std::string_view kMagic = "ZELKORFL";
constexpr std::size_t kStateAt = 8;
constexpr std::uint8_t kWhole = 0, kProgramming = 1;

// An image longer than the cells is cut to fit, and a 3-byte image in 8 cells leaves 5 cells at
// 0xFF.
void Fill(std::span<std::uint8_t> cells, std::span<std::uint8_t> record,
          const std::vector<std::uint8_t>& initial) {
  const std::size_t n = std::min(initial.size(), cells.size());
  std::copy_n(initial.begin(), n, cells.begin());
  std::fill(cells.begin() + std::ptrdiff_t(n), cells.end(), std::uint8_t{0xFF});
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  std::copy(kMagic.begin(), kMagic.end(), record.begin());
  record[kStateAt] = kWhole;
}

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& why) {
  throw std::runtime_error("the drive's flash file " + file.string() + " " + why);
}

}  // namespace

FlashStorage::FlashStorage(std::size_t size, const std::vector<std::uint8_t>& initial)
    : memory_(FileSize(size)) {
  cells_ = std::span(memory_).first(size);
  record_ = std::span(memory_).subspan(size);
  Fill(cells_, record_, initial);
}

FlashStorage::FlashStorage(const std::filesystem::path& file, std::size_t size,
                           const std::vector<std::uint8_t>& initial) {
  try {
    // Errors from the mapping are rethrown with the file's name in front.
    mapping_ = std::make_unique<SharedFileMapping>(file, FileSize(size));
  } catch (const std::runtime_error& error) {
    Fail(file, error.what());
  }
  const std::span<std::uint8_t> all = mapping_->bytes();
  cells_ = all.first(size);
  record_ = all.subspan(size);
  if (mapping_->fresh()) {
    Fill(cells_, record_, initial);
  } else if (!std::equal(kMagic.begin(), kMagic.end(), record_.begin())) {
    mapping_.reset();
    Fail(file, "is no kept flash (its record is missing)");
  }
}

FlashStorage::~FlashStorage() = default;

bool FlashStorage::whole() const {
  return record_[kStateAt] == kWhole;
}

void FlashStorage::setWhole(bool whole) {
  record_[kStateAt] = whole ? kWhole : kProgramming;
}

}  // namespace zelkor::sim
