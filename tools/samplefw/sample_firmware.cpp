#include "sample_firmware.h"

#include <algorithm>
#include <stdexcept>

#include "image/image_file.h"

namespace zelkor::samplefw {

namespace {

std::string Padded(const std::string& text, std::size_t length, const char* what) {
  if (text.size() > length) {
    throw std::invalid_argument(std::string(what) + " \"" + text + "\" has more than " +
                                std::to_string(length) + " characters");
  }
  return text + std::string(length - text.size(), ' ');
}

std::vector<std::uint8_t> Record(const SampleFirmwareSpec& spec) {
  std::vector<std::uint8_t> record = {0x05, 0x80, 0x00, 0x32, 0x1F, 0x00, 0x00, 0x00};
  for (const std::string& text :
       {Padded(spec.vendor, 8, "the vendor"), Padded(spec.product, 16, "the product"),
        Padded(spec.revision, 4, "the revision")}) {
    record.insert(record.end(), text.begin(), text.end());
  }
  return record;
}

}  // namespace

std::vector<std::uint8_t> MakeSampleFirmware(const SampleFirmwareSpec& spec) {
  const std::vector<std::uint8_t> record = Record(spec);
  const std::size_t trailerLength = spec.trailer ? image::kTrailerLength : 0;
  if (spec.trailer) {
    if (spec.trailer->size() != image::kTrailerLength ||
        !std::all_of(spec.trailer->begin(), spec.trailer->end(),
                     [](char c) { return c >= 0x21 && c <= 0x7E; })) {
      throw std::invalid_argument("the trailer must be 16 printable characters without blanks");
    }
  }
  if (spec.recordOffset < 3 || spec.size < trailerLength ||
      spec.recordOffset + record.size() > spec.size - trailerLength) {
    throw std::invalid_argument("the INQUIRY record does not fit the image");
  }

  std::vector<std::uint8_t> image(spec.size, 0xFF);
  const std::uint8_t resetVector[3] = {0x02, 0x00, 0x40};  // LJMP 0040h
  std::copy_n(resetVector, std::min<std::size_t>(3, image.size()), image.begin());
  // Code-like bytes in the first half. They never take the values that begin an
  // identification record (0x05, 0x80), so the only record is the one placed below.
  std::uint32_t state = spec.seed * 2654435761u + 1;
  for (std::size_t i = 3; i < spec.size / 2; ++i) {
    state = state * 1664525u + 1013904223u;
    std::uint8_t byte = static_cast<std::uint8_t>(state >> 24);
    if (byte == 0x05 || byte == 0x80) byte ^= 0x40;
    image[i] = byte;
  }
  std::copy(record.begin(), record.end(), image.begin() + std::ptrdiff_t(spec.recordOffset));
  if (spec.trailer) {
    std::copy(spec.trailer->begin(), spec.trailer->end(), image.end() - image::kTrailerLength);
  }
  return image;
}

bool RevisionWouldBeSkipped(const SampleFirmwareSpec& spec) {
  SampleFirmwareSpec probe = spec;
  probe.size = 64 + kInquiryRecordLength;
  probe.recordOffset = 32;
  probe.trailer.reset();
  return !image::ScanImageForRevision(MakeSampleFirmware(probe)).found.has_value();
}

}  // namespace zelkor::samplefw
