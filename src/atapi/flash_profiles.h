#pragma once
// Looking up the profile for a flash identity and framing it for the upload.
#include <cstddef>
#include <cstdint>
#include <span>

#include "atapi/flash_profile_table.h"

namespace zelkor::atapi {

// The first record whose four identity bytes equal `identity` (all four take part in the
// match, the profile code in byte 3 included); -1 when none does.
int FindProfileRecord(std::span<const std::uint8_t, 4> identity);

// The profile of `record` inside the store; empty for a record outside the table or a store
// too short to hold it.
std::span<const std::uint8_t> ProfileOf(int record);

// How the upload frames a record's profile.
enum class FrameShape : std::uint8_t {
  IdentityHeader,         // records 0 and 1: 4 identity bytes, then the profile; one transfer
  RecordHeaderUncounted,  // records 2..4: the 6-byte record, then the profile; the transfer
                          // length is the even profile length (the header is not counted)
  RecordHeader,           // records 5 on: the 6-byte record, then the profile, all counted
};

FrameShape FrameShapeOf(int record);

struct ProfileFrame {
  std::size_t headerLength = 0;
  std::size_t transferLength = 0;
  // Bytes of `out` the frame fills (header, profile and the padding byte of an odd length).
  std::size_t builtLength() const { return headerLength + profileEven; }
  std::size_t profileEven = 0;
};

// The frame's header and transfer length for a profile of `profileLength` bytes.
ProfileFrame FrameFor(int record, std::size_t profileLength);

// Writes the frame of `record` with `profile` into `out` (which must hold builtLength bytes;
// padding is 0) and returns its layout; a zero transferLength when `out` is too small.
ProfileFrame BuildProfileFrame(int record, std::span<const std::uint8_t> profile,
                               std::span<std::uint8_t> out);

}  // namespace zelkor::atapi
