/*
 * Builds repeatable firmware images and reads an identity back out of flash. BuildFirmware fills
 * the image with xorshift output from the seed, lays the INQUIRY record at the spec's offset and
 * writes an optional trailer over the last 16 bytes. FindInquiryRecord scans for the first header
 * that RecordAt accepts and turns the record's fixed fields back into text.
 */
#include "sim/drive/firmware_builder.h"

#include <algorithm>
#include <cstring>

namespace zelkor::sim {

namespace {

void PutPadded(std::span<std::uint8_t> field, std::string_view text, std::uint8_t pad) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Text longer than the field is cut off; shorter text is filled with pad.
    field[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : pad;
  }
}

std::string Text(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    // Reading stops at the first NUL, so NUL padding drops off but blank padding stays: vendor
    // "DVDRW" written by InquiryRecord reads back as "DVDRW" followed by three blanks.
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  return text;
}

bool RecordAt(std::span<const std::uint8_t> flash, std::size_t at) {
  // Needs at + 5 within the flash; FindInquiryRecord keeps at no higher than size minus 96.
  const auto b = flash.subspan(at, 5);
  return b[0] == 0x05 && b[1] == 0x80 && b[2] == 0x00 &&
         (b[3] == 0x32 || b[3] == 0x31 || b[3] == 0x21) &&
         (b[4] == 0x1F || b[4] == 0x5B || b[4] == 0x8B);
}

}  // namespace

std::array<std::uint8_t, kInquiryRecordSize> InquiryRecord(const FirmwareIdentity& identity) {
  std::array<std::uint8_t, kInquiryRecordSize> record{};
  record[0] = 0x05;  // CD/DVD device
  record[1] = 0x80;  // removable medium
  record[2] = 0x00;
  record[3] = 0x32;  // response data format 2, ATAPI
  record[4] = 0x5B;  // additional length: 96 bytes in all
  PutPadded(std::span(record).subspan(8, 8), identity.vendor, ' ');
  PutPadded(std::span(record).subspan(16, 16), identity.product, ' ');
  PutPadded(std::span(record).subspan(32, 4), identity.revision, ' ');
  PutPadded(std::span(record).subspan(36, 16), identity.vendorInfo, 0);
  return record;
}

std::vector<std::uint8_t> BuildFirmware(const FirmwareSpec& spec) {
  std::vector<std::uint8_t> image(spec.size);
  // Equal seeds give equal images; each byte is the top byte of the state after one shift-xor
  // step.
  std::uint32_t state = 0x2545F491u ^ (spec.seed * 0x9E3779B9u);
  for (std::uint8_t& b : image) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  // A record that would not fit whole is left out. An image of 0x120 bytes with offset 0x100 needs
  // 0x160 bytes, so it gets filler only.
  if (spec.recordOffset + kInquiryRecordSize <= image.size()) {
    const auto record = InquiryRecord(spec.identity);
    std::copy(record.begin(), record.end(),
              image.begin() + static_cast<std::ptrdiff_t>(spec.recordOffset));
  }
  // The trailer is written after the record, so where the two overlap the trailer wins. Images
  // under 16 bytes get no trailer.
  if (!spec.trailer.empty() && image.size() >= 16) {
    PutPadded(std::span(image).last(16), spec.trailer, ' ');
  }
  return image;
}

std::optional<FirmwareIdentity> FindInquiryRecord(std::span<const std::uint8_t> flash) {
  if (flash.size() < kInquiryRecordSize) return std::nullopt;
  const std::uint8_t* const begin = flash.data();
  const std::size_t last = flash.size() - kInquiryRecordSize;
  for (std::size_t at = 0; at <= last; ++at) {
    // Jump from one 05 byte to the next: a flash is scanned after every programming.
    const void* hit = std::memchr(begin + at, 0x05, last - at + 1);
    if (!hit) break;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - begin);
    // A 05 byte that does not start a header is skipped; the loop's ++at moves past it.
    if (!RecordAt(flash, at)) continue;
    FirmwareIdentity identity;
    identity.vendor = Text(flash.subspan(at + 8, 8));
    identity.product = Text(flash.subspan(at + 16, 16));
    identity.revision = Text(flash.subspan(at + 32, 4));
    identity.vendorInfo = Text(flash.subspan(at + 36, 16));
    return identity;
  }
  return std::nullopt;
}

}  // namespace zelkor::sim
