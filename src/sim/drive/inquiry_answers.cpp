/*
 * Builds the INQUIRY answers from the firmware identity's record and the drive's config, each
 * copied into the caller's buffer and cut to its size.
 */
#include "sim/drive/inquiry_answers.h"

#include <algorithm>
#include <array>

#include "atapi/drive_protocol.h"

namespace zelkor::sim {

namespace protocol = atapi::protocol;

std::size_t StandardInquiry(const FirmwareIdentity& identity, std::span<std::uint8_t> out) {
  const auto record = InquiryRecord(identity);
  const std::size_t n = std::min(out.size(), record.size());
  std::copy_n(record.begin(), n, out.begin());
  return n;
}

std::size_t ExtendedInquiryAnswer(const FirmwareIdentity& identity, const DriveConfig& config,
                                  std::span<std::uint8_t> out) {
  // A drive configured without the extended answer gives the standard one instead.
  if (config.extendedInquiry == ExtendedInquiry::None) return StandardInquiry(identity, out);
  // The array is zero-initialised, so every byte not written below, including those after the
  // record, stays zero.
  std::array<std::uint8_t, kExtendedInquirySize> answer{};
  const auto record = InquiryRecord(identity);
  std::copy(record.begin(), record.end(), answer.begin());
  const std::string_view tag = config.extendedInquiry == ExtendedInquiry::Primary
                                   ? protocol::kExtendedTagPrimary
                                   : protocol::kExtendedTagAlternate;
  std::copy(tag.begin(), tag.end(), answer.begin() + protocol::kExtendedTagOffset);
  // The version goes in big-endian: 0x0123 gives 01 then 23.
  answer[protocol::kExtendedVersionOffset] = std::uint8_t(config.extendedVersion >> 8);
  answer[protocol::kExtendedVersionOffset + 1] = std::uint8_t(config.extendedVersion);
  const std::size_t id = protocol::kExtendedFlashIdOffset;
  // The whole configured ID is copied when the drive tells it here.
  if (config.flashIdSource == FlashIdSource::Inquiry) {
    std::copy(config.flashId.begin(), config.flashId.end(), answer.begin() + id);
  } else {
    // FF FF: the identity is not told here.
    answer[id] = 0xFF;
    answer[id + 1] = 0xFF;
  }
  answer[protocol::kExtendedLayoutOffset] = config.banked ? protocol::kBankedLayout : 0;
  // A 96-byte buffer gets only the first 96 of the 240 bytes.
  const std::size_t n = std::min(out.size(), answer.size());
  std::copy_n(answer.begin(), n, out.begin());
  return n;
}

}  // namespace zelkor::sim
