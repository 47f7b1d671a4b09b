#pragma once
// What the drive expects of a programming-profile upload, by the flash chip it carries: how the
// routine must be framed, how long it is, and where the bytes it must receive lie in the store
// of routines the system carries. The drive keeps this list of its own, so that a host that
// frames, measures or locates a profile wrongly is refused instead of being agreed with.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zelkor::sim {

enum class UploadFrame : std::uint8_t {
  Whole,            // 4 identity bytes and the routine, in one WRITE BUFFER to its own window
  RecordUncounted,  // the 6-byte identity record and the routine in pieces ending with 0x7F;
                    // the pieces add up to the routine's even length, not counting the record
  Record,           // the same, with the record counted
};

struct ProfileExpectation {
  std::array<std::uint8_t, 4> flashId;
  int record;                 // the identity's place in the host's identity table
  std::uint16_t length;       // the routine's length in bytes
  std::uint32_t storeOffset;  // where the routine starts in the profile store
  UploadFrame frame;

  std::size_t headerLength() const { return frame == UploadFrame::Whole ? 4 : 6; }
  // The bytes of a complete upload, as the host announces them in its transfers.
  std::size_t transferLength() const;
};

// The expectation for the chip `flashId`; null when the drive knows no routine for it.
const ProfileExpectation* ExpectedProfileFor(std::span<const std::uint8_t, 4> flashId);

}  // namespace zelkor::sim
