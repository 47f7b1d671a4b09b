#pragma once
// Sample firmware for tests and demonstrations: an image that looks like a drive's firmware to
// everything that reads one here. It starts with a reset vector, holds code-like bytes in its
// first half and 0xFF padding in the rest, and carries a standard INQUIRY record (device type
// 05, removable, format 32, additional length 1F) with the chosen vendor, product and revision,
// which is where the program and the simulated drive find the firmware's revision.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelkor::samplefw {

inline constexpr std::size_t kInquiryRecordLength = 36;

struct SampleFirmwareRecipe {
  std::size_t size = 2 * 1024 * 1024;
  std::string vendor = "DVDRW";        // up to 8 characters, blank-padded
  std::string product = "18X18X12X";   // up to 16 characters, blank-padded
  std::string revision = "DU34";       // up to 4 characters, blank-padded
  std::size_t recordOffset = 0x1000;   // where INQUIRY byte 0 lies
  std::uint32_t seed = 1;              // for the code-like bytes
  std::optional<std::string> trailer;  // 16 printable characters at the very end
};

// The image; std::invalid_argument when a text is too long or the record does not fit.
std::vector<std::uint8_t> MakeSampleFirmware(const SampleFirmwareRecipe& recipe);

// Whether the program's revision search would skip a record with these texts (a revision
// starting with "0" or ending in three characters that read as a number, or a "BOOT" record).
bool RevisionWouldBeSkipped(const SampleFirmwareRecipe& recipe);

}  // namespace zelkor::samplefw
