#pragma once
// One detected drive, as all three flash engines keep it: identification texts, where the drive
// is, and the marks that the constraint matching writes.
#include <cstdint>
#include <string>

namespace zelkor::atapi {

// Longest texts the record holds (the widths of its fixed fields, without the NUL).
inline constexpr std::size_t kVendorChars = 8;
inline constexpr std::size_t kProductChars = 16;
inline constexpr std::size_t kRevisionChars = 4;
inline constexpr std::size_t kLongRevisionChars = 7;
inline constexpr std::size_t kVendorInfoChars = 16;
inline constexpr std::size_t kRootPathChars = 8;

struct DriveRecord {
  std::string vendorProduct;  // vendor followed by product
  std::string vendor;         // INQUIRY bytes 8..15
  std::string product;        // INQUIRY bytes 16..31
  std::string revision;       // INQUIRY bytes 32..35
  std::string longRevision;   // first 7 bytes of the extended-revision answer; long mode only
  std::string vendorInfo;     // INQUIRY bytes 36..51
  std::string rootPath;       // drive-letter root (or device name); empty for ASPI records
  std::int16_t hostAdapter = 0;
  std::int16_t target = 0;
  std::int16_t lun = 0;  // the port-level engine keeps its device-select flag here
  std::int16_t pathId = 0;
  std::uint16_t ioBase = 0;  // command-block base port (port-level engine only)
  std::uint8_t present = 0;
  std::uint8_t matched = 0;
  std::uint8_t viaAspi = 0;
  std::uint8_t newerFlag = 0;
  std::uint8_t sameFlag = 0;
  std::int16_t imageIndex = 0;
  std::int16_t latestFlag = 0;
};

// Whether two records, perhaps from two enumerations, describe the same drive: the same place
// on the same transport and the same identity. A drive that vanished between two enumerations
// shifts the indexes of the drives after it, so an index alone can name another drive.
inline bool SameDrive(const DriveRecord& a, const DriveRecord& b) {
  // The drive list shows a root that starts with "0" with a blank there instead.
  auto root = [](std::string text) {
    if (!text.empty() && text.front() == '0') text.front() = ' ';
    return text;
  };
  return a.hostAdapter == b.hostAdapter && a.pathId == b.pathId && a.target == b.target &&
         a.lun == b.lun && a.ioBase == b.ioBase && a.viaAspi == b.viaAspi &&
         a.vendorProduct == b.vendorProduct && root(a.rootPath) == root(b.rootPath);
}

}  // namespace zelkor::atapi
