#pragma once
// Firmware images as a drive built on this controller carries them: filler bytes with a
// standard INQUIRY record at some offset, which is where the drive takes the vendor, product
// and revision it reports. Used for a simulated drive's initial flash and by tests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor::sim {

struct FirmwareIdentity {
  std::string vendor;      // padded with blanks to 8
  std::string product;     // padded with blanks to 16
  std::string revision;    // padded with blanks to 4
  std::string vendorInfo;  // padded with NULs to 16
};

inline constexpr std::size_t kInquiryRecordSize = 96;

// A 96-byte standard INQUIRY answer of a CD/DVD device with `identity`.
std::array<std::uint8_t, kInquiryRecordSize> InquiryRecord(const FirmwareIdentity& identity);

struct FirmwareSpec {
  std::size_t size = 2 * 1024 * 1024;
  FirmwareIdentity identity;
  std::size_t recordOffset = 0x100;
  std::uint32_t seed = 1;
  // Printable text for the last 16 bytes (the special model's images end with one).
  std::string trailer;
};

// Deterministic filler from `seed`, the INQUIRY record at `recordOffset`, the trailer last.
std::vector<std::uint8_t> BuildFirmware(const FirmwareSpec& spec);

// The first INQUIRY record in `flash` (bytes 05 80 00 {32|31|21} {1F|5B|8B}), if any.
std::optional<FirmwareIdentity> FindInquiryRecord(std::span<const std::uint8_t> flash);

}  // namespace zelkor::sim
