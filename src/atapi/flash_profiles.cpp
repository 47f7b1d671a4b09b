/*
 * Maps a four-byte flash identity to its row in the identity table, takes that row's profile out
 * of the profile store, and frames it for upload. FindProfileRecord yields the record index that
 * ProfileOf, FrameFor and BuildProfileFrame all take. The frame shape depends only on that index,
 * and the header bytes come from the same table row as the match. BuildProfileFrame sizes the
 * frame first and writes nothing into `out` unless the record is in the table and `out` is large
 * enough.
 */
#include "atapi/flash_profiles.h"

#include <algorithm>

#include "atapi/profile_store.h"

namespace zelkor::atapi {

// Scans in table order and compares only the first four bytes of each 6-byte row, so the first
// matching row wins.
int FindProfileRecord(std::span<const std::uint8_t, 4> identity) {
  for (std::size_t n = 0; n < kIdentityRecords; ++n) {
    const std::size_t at = n * kIdentityRecordSize;
    if (std::equal(identity.begin(), identity.end(), kIdentityTable.begin() + at)) {
      return static_cast<int>(n);
    }
  }
  return -1;
}

// Records that share a group share a slice start: records 2 and 3 (both group 2) both start at 314
// + 452 = 766.
std::span<const std::uint8_t> ProfileOf(int record) {
  if (record < 0 || record >= static_cast<int>(kIdentityRecords)) return {};
  const std::span<const std::uint8_t> store = ProfileStore();
  const std::size_t offset = ProfileOffset(static_cast<std::size_t>(record));
  const std::size_t length = RecordLength(static_cast<std::size_t>(record));
  if (offset + length > store.size()) return {};
  return store.subspan(offset, length);
}

FrameShape FrameShapeOf(int record) {
  // A negative record also falls here and gets the 4-byte identity header.
  if (record <= 1) return FrameShape::IdentityHeader;
  if (record <= 4) return FrameShape::RecordHeaderUncounted;
  return FrameShape::RecordHeader;
}

ProfileFrame FrameFor(int record, std::size_t profileLength) {
  ProfileFrame frame;
  // Rounds an odd length up by one (1281 becomes 1282); an even length stays as it is.
  frame.profileEven = profileLength + (profileLength & 1);
  switch (FrameShapeOf(record)) {
    case FrameShape::IdentityHeader:
      frame.headerLength = 4;
      // Record 0 with 314 bytes transfers 318. Record 2 with 1280 bytes builds 1286 but transfers
      // 1280.
      frame.transferLength = frame.profileEven + 4;
      break;
    case FrameShape::RecordHeaderUncounted:
      frame.headerLength = kIdentityRecordSize;
      frame.transferLength = frame.profileEven;
      break;
    case FrameShape::RecordHeader:
      frame.headerLength = kIdentityRecordSize;
      frame.transferLength = frame.profileEven + kIdentityRecordSize;
      break;
  }
  return frame;
}

ProfileFrame BuildProfileFrame(int record, std::span<const std::uint8_t> profile,
                               std::span<std::uint8_t> out) {
  ProfileFrame frame = FrameFor(record, profile.size());
  if (record < 0 || record >= static_cast<int>(kIdentityRecords) ||
      out.size() < std::max(frame.builtLength(), frame.transferLength)) {
    return {};
  }
  const std::size_t at = static_cast<std::size_t>(record) * kIdentityRecordSize;
  // Copies 4 or 6 bytes of the record's own row, so frames with a 6-byte header also carry the
  // big-endian length.
  std::copy_n(kIdentityTable.begin() + at, frame.headerLength, out.begin());
  std::copy(profile.begin(), profile.end(), out.begin() + frame.headerLength);
  if (profile.size() & 1) out[frame.headerLength + profile.size()] = 0;
  return frame;
}

}  // namespace zelkor::atapi
