// Reading the flash identity, finding its profile and uploading it into the drive's RAM.
#include <algorithm>
#include <cstring>

#include "atapi/atapi_device.h"
#include "atapi/bytes.h"
#include "atapi/flash_profiles.h"

namespace zelkor::atapi {

namespace {
constexpr std::size_t kUploadClearSize = 32 * 1024;
}

std::uint8_t AtapiDevice::ReadFlashId() {
  if (IdentityCheck() && GetBe16(inBuffer, protocol::kExtendedFlashIdOffset) != 0xFFFF) {
    std::copy_n(inBuffer.begin() + protocol::kExtendedFlashIdOffset, 4, inBuffer.begin());
    return 1;
  }
  if (!ReadFlashIdBlock()) return 0;
  // Bytes the drive did not send are 0 (SendCommand), so they can never pass for an identity.
  const auto answer = std::span(inBuffer).first(kVendorAnswerLength);
  return std::any_of(answer.begin(), answer.end(), [](std::uint8_t b) { return b != 0; }) ? 1 : 0;
}

int AtapiDevice::FindProfile(std::span<const std::uint8_t, 4> identity) {
  return FindProfileRecord(identity);
}

std::uint8_t AtapiDevice::UploadProfile() {
  unknownChip = 0;
  if (outBuffer.size() < kUploadClearSize || inBuffer.size() < kVendorAnswerLength) return 0;
  std::fill_n(outBuffer.begin(), kUploadClearSize, std::uint8_t{0});
  if (!ReadFlashId()) return 0;
  std::array<std::uint8_t, 4> flashId{};
  std::copy_n(inBuffer.begin(), 4, flashId.begin());
  const int record = FindProfile(flashId);
  if (record < 0) {
    unknownChip = 1;
    return 0;
  }
  const std::span<const std::uint8_t> profile = ProfileOf(record);
  if (profile.empty()) return 0;
  const ProfileFrame frame =
      BuildProfileFrame(record, profile, std::span(outBuffer).first(kUploadClearSize));
  if (frame.transferLength == 0) return 0;
  const auto total = static_cast<std::uint32_t>(frame.transferLength);

  if (FrameShapeOf(record) == FrameShape::IdentityHeader) {
    return WriteBuffer(protocol::kLegacyProfileOffset, total, protocol::kControlData);
  }
  if (blockSize < 1 || static_cast<std::size_t>(blockSize) > outBuffer.size()) return 0;
  const auto piece = static_cast<std::uint32_t>(blockSize);
  // WriteBuffer sends from the start of the buffer, so each piece moves to the front in turn;
  // pieces still to come lie further back and are not touched.
  for (std::uint32_t offset = 0; offset < total; offset += piece) {
    const std::uint32_t length = std::min(piece, total - offset);
    const bool lastPiece = offset + length >= total;
    if (offset > 0) std::memmove(outBuffer.data(), outBuffer.data() + offset, length);
    if (!WriteBuffer(offset, length,
                     lastPiece ? protocol::kControlProfileEnd : protocol::kControlData)) {
      return 0;
    }
  }
  return 1;
}

}  // namespace zelkor::atapi
