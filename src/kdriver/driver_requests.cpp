/*
 * Implements the little-endian record helpers and the success check declared beside the request
 * table, and checks at compile time that each table row sits at its Request enumerator's index.
 * PutWord and WordAt write and read 32-bit fields lowest byte first, BlockRecord assembles the
 * 140-byte block record with them, and Succeeded reads an answer's verdict by the row's Success
 * kind.
 */
#include "kdriver/driver_requests.h"

#include <algorithm>

namespace zelkor::kdriver {

namespace {

// The table is indexed by the enumeration; a row out of place would send the wrong code.
constexpr bool TableInOrder() {
  for (std::size_t i = 0; i < kRequests.size(); ++i) {
    if (static_cast<std::size_t>(kRequests[i].request) != i) return false;
  }
  return true;
}
static_assert(TableInOrder());

}  // namespace

// Byte i takes bits 8i to 8i+7, so 0x12345678 at offset 0 becomes 78 56 34 12; no bounds check is
// made, so the caller must leave four bytes from offset.
void PutWord(std::span<std::uint8_t> record, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = std::uint8_t(value >> (8 * i));
}

std::uint32_t WordAt(std::span<const std::uint8_t> record, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t(record[offset + i]) << (8 * i);
  return value;
}

std::array<std::uint8_t, kBlockRecordSize> BlockRecord(std::uint32_t address,
                                                       std::span<const std::uint8_t> data,
                                                       std::uint32_t hostPointer) {
  std::array<std::uint8_t, kBlockRecordSize> record{};
  PutWord(record, 0, address);
  // Data past 128 bytes is cut off; shorter data leaves the rest zero, e.g. 100 bytes leave
  // offsets 108 to 135 zero, just before the host pointer.
  std::copy_n(data.begin(), std::min(data.size(), kBlockDataSize),
              record.begin() + kBlockDataOffset);
  PutWord(record, kHostPointerOffset, hostPointer);
  return record;
}

bool Succeeded(const RequestInfo& info, std::span<const std::uint8_t> out) {
  switch (info.success) {
    case Success::Accepted:
      return true;
    case Success::FirstOutputByte:
      return !out.empty() && out[0] != 0;
    case Success::Byte12:
      // The size test keeps the read inside the answer: a 12-byte answer counts as failure rather
      // than being read past its end.
      return out.size() > 12 && out[12] != 0;
    case Success::Byte512:
      return out.size() > 512 && out[512] != 0;
  }
  return false;
}

}  // namespace zelkor::kdriver
