/*
 * Builds a sample firmware image in memory from a recipe. MakeSampleFirmware gets the INQUIRY
 * record from Record, which blank-pads each text through Padded, then checks the trailer and that
 * the record fits. It lays down 0xFF padding, the reset vector, seeded filler up to half the size,
 * the record and the trailer, in that order. RevisionWouldBeSkipped builds a small image with the
 * same texts and runs the program's revision scan on it.
 */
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
  // For example, vendor "DVDRW" gains three blanks to fill 8 characters.
  return text + std::string(length - text.size(), ' ');
}

std::vector<std::uint8_t> Record(const SampleFirmwareRecipe& recipe) {
  // 8 header bytes plus 8 + 16 + 4 text bytes give 36, the record length.
  std::vector<std::uint8_t> record = {0x05, 0x80, 0x00, 0x32, 0x1F, 0x00, 0x00, 0x00};
  for (const std::string& text :
       {Padded(recipe.vendor, 8, "the vendor"), Padded(recipe.product, 16, "the product"),
        Padded(recipe.revision, 4, "the revision")}) {
    record.insert(record.end(), text.begin(), text.end());
  }
  return record;
}

}  // namespace

std::vector<std::uint8_t> MakeSampleFirmware(const SampleFirmwareRecipe& recipe) {
  const std::vector<std::uint8_t> record = Record(recipe);
  const std::size_t trailerLength = recipe.trailer ? image::kTrailerLength : 0;
  if (recipe.trailer) {
    if (recipe.trailer->size() != image::kTrailerLength ||
        !std::all_of(recipe.trailer->begin(), recipe.trailer->end(),
                     [](char c) { return c >= 0x21 && c <= 0x7E; })) {
      throw std::invalid_argument("the trailer must be 16 printable characters without blanks");
    }
  }
  // An offset of 3 or more keeps the record off the reset vector. Size is compared with the
  // trailer length before the subtraction so it cannot wrap, and the record must end before the
  // trailer. Defaults: 4096 + 36 ≤ 2097152.
  if (recipe.recordOffset < 3 || recipe.size < trailerLength ||
      recipe.recordOffset + record.size() > recipe.size - trailerLength) {
    throw std::invalid_argument("the INQUIRY record does not fit the image");
  }

  std::vector<std::uint8_t> image(recipe.size, 0xFF);
  const std::uint8_t resetVector[3] = {0x02, 0x00, 0x40};  // LJMP 0040h
  std::copy_n(resetVector, std::min<std::size_t>(3, image.size()), image.begin());
  // Code-like bytes in the first half. They never take the values that begin an
  // identification record (0x05, 0x80), so the only record is the one placed below.
  std::uint32_t state = recipe.seed * 2654435761u + 1;
  // A linear congruential step whose top byte is the filler. The same seed always gives the same
  // bytes.
  for (std::size_t i = 3; i < recipe.size / 2; ++i) {
    state = state * 1664525u + 1013904223u;
    std::uint8_t byte = static_cast<std::uint8_t>(state >> 24);
    // 0x05 becomes 0x45 and 0x80 becomes 0xC0, neither of which can begin a record.
    if (byte == 0x05 || byte == 0x80) byte ^= 0x40;
    image[i] = byte;
  }
  // Copied after the filler, so the record overwrites whichever half it falls in.
  std::copy(record.begin(), record.end(), image.begin() + std::ptrdiff_t(recipe.recordOffset));
  if (recipe.trailer) {
    std::copy(recipe.trailer->begin(), recipe.trailer->end(), image.end() - image::kTrailerLength);
  }
  return image;
}

bool RevisionWouldBeSkipped(const SampleFirmwareRecipe& recipe) {
  SampleFirmwareRecipe probe = recipe;
  // 64 + 36 = 100 bytes with the record at 32: the scan's answer then depends only on the texts,
  // not on the recipe's size, offset or trailer.
  probe.size = 64 + kInquiryRecordLength;
  probe.recordOffset = 32;
  probe.trailer.reset();
  return !image::ScanImageForRevision(MakeSampleFirmware(probe)).found.has_value();
}

}  // namespace zelkor::samplefw
