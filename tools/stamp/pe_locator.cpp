#include "pe_locator.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "image/stamped_layout.h"
#include "key_texts.h"
#include "stamp_error.h"

namespace zelkor::stamp {

namespace {

using image::kAreaSize;

constexpr std::uint64_t kLfanewOffset = 0x3C;
constexpr std::uint64_t kCoffHeaderSize = 20;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMachineArm64 = 0xAA64;
constexpr std::uint16_t kMagicPe32 = 0x010B;
constexpr std::uint16_t kMagicPe32Plus = 0x020B;
constexpr std::uint16_t kFileExecutableImage = 0x0002;
constexpr std::uint16_t kFileDll = 0x2000;
constexpr std::uint32_t kSectionInitialisedData = 0x00000040;
constexpr std::uint32_t kSectionUninitialisedData = 0x00000080;
constexpr std::uint32_t kSectionWritable = 0x80000000;

// PE32 optional header: the fixed fields end at 96, then the data directories of 8 bytes each;
// directory 4 is the certificate table (its first field is a file offset, not an address).
constexpr std::uint64_t kPe32FixedSize = 96;
constexpr std::uint64_t kDirectoryCountOffset = 92;
constexpr std::uint64_t kCertificateDirectory = 4;

// Reads little-endian fields of one PE file, refusing reads past its end.
class PeReader {
 public:
  explicit PeReader(const ByteSource& file) : file_(file) {}

  std::uint32_t read(std::uint64_t offset, int width) const {
    std::array<std::uint8_t, 4> bytes{};
    const std::span<std::uint8_t> field = std::span(bytes).first(std::size_t(width));
    if (offset > file_.size() || field.size() > file_.size() - offset) {
      throw StampRefusal("is not a complete PE file (a header lies past its end)");
    }
    file_.read(offset, field);
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | field[std::size_t(i)];
    return value;
  }

 private:
  const ByteSource& file_;
};

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string MachineText(std::uint16_t machine) {
  if (machine == kMachineAmd64) return Hex(machine) + ", x86-64";
  if (machine == kMachineArm64) return Hex(machine) + ", ARM64";
  return Hex(machine);
}

}  // namespace

std::size_t LocatePeStampedArea(const ByteSource& file) {
  const PeReader pe(file);
  if (pe.read(0, 2) != 0x5A4D) throw StampRefusal("is not a PE executable");  // "MZ"
  const std::uint64_t header = pe.read(kLfanewOffset, 4);
  if (pe.read(header, 4) != 0x00004550) {  // "PE\0\0"
    throw StampRefusal("is a DOS program without a PE header, not a Windows executable");
  }
  const std::uint64_t coff = header + 4;
  const auto machine = std::uint16_t(pe.read(coff, 2));
  const std::uint64_t sectionCount = pe.read(coff + 2, 2);
  const std::uint64_t optionalSize = pe.read(coff + 16, 2);
  const std::uint32_t characteristics = pe.read(coff + 18, 2);
  if (machine != kMachineI386) {
    throw StampRefusal("is a PE executable for another machine (" + MachineText(machine) +
                       "); only 32-bit x86 (i386) ones carry a zelkor stamped area");
  }
  if ((characteristics & kFileExecutableImage) == 0 || (characteristics & kFileDll) != 0) {
    throw StampRefusal("is a PE file but not an executable");
  }
  const std::uint64_t optional = coff + kCoffHeaderSize;
  if (optionalSize < 2) throw StampRefusal("has a damaged PE optional header");
  const std::uint32_t magic = pe.read(optional, 2);
  if (magic == kMagicPe32Plus) {
    throw StampRefusal("is a 64-bit (PE32+) executable; only 32-bit (PE32) ones are stamped");
  }
  if (magic != kMagicPe32 || optionalSize < kPe32FixedSize) {
    throw StampRefusal("has a damaged PE optional header (magic " + Hex(magic) + ")");
  }
  // Stamping changes bytes that a signature covers: the result would carry a broken signature.
  // Releases are signed after stamping.
  const std::uint64_t directories = pe.read(optional + kDirectoryCountOffset, 4);
  const std::uint64_t certificate = kPe32FixedSize + kCertificateDirectory * 8;
  if (directories > kCertificateDirectory && optionalSize >= certificate + 8 &&
      pe.read(optional + certificate + 4, 4) != 0) {
    throw StampRefusal(
        "is a signed PE executable; stamping would break the signature: stamp the unsigned "
        "build and sign the result");
  }
  // Stamping leaves the optional header's checksum as the linker wrote it (MinGW-w64's ld fills
  // it in), so a stamped file's checksum is stale. That is harmless: the loader checks it only
  // for drivers and the DLLs of a few system processes, never for a program like this one.

  const std::uint64_t table = optional + optionalSize;
  if (sectionCount == 0) throw StampRefusal("has no sections");
  if (table > file.size() || sectionCount * kSectionHeaderSize > file.size() - table) {
    throw StampRefusal("is not a complete PE file (a header lies past its end)");
  }
  // A name of 8 bytes or fewer stands in the section header itself, padded with NULs.
  std::array<char, 8> wanted{};
  std::memcpy(wanted.data(), image::kPeSectionName.data(), image::kPeSectionName.size());
  std::optional<std::uint64_t> found;
  for (std::uint64_t i = 0; i < sectionCount; ++i) {
    std::array<std::uint8_t, 8> name{};
    file.read(table + i * kSectionHeaderSize, name);
    if (std::memcmp(name.data(), wanted.data(), name.size()) != 0) continue;
    if (found) throw StampRefusal("has more than one stamped-area section");
    found = table + i * kSectionHeaderSize;
  }
  if (!found) {
    throw StampRefusal("has no stamped area (no section " + std::string(image::kPeSectionName) +
                       "); it is not a zelkor executable");
  }
  const std::uint64_t virtualSize = pe.read(*found + 8, 4);
  const std::uint64_t rawSize = pe.read(*found + 16, 4);
  const std::uint64_t offset = pe.read(*found + 20, 4);
  const std::uint32_t kind = pe.read(*found + 36, 4);
  // The loader maps only the smaller of the virtual and the raw size from the file, and the
  // program writes into the area at start-up.
  if ((kind & kSectionInitialisedData) == 0 || (kind & kSectionUninitialisedData) != 0 ||
      (kind & kSectionWritable) == 0 || virtualSize < kAreaSize || rawSize < kAreaSize) {
    throw StampRefusal("has a stamped-area section of the wrong kind or size");
  }
  if (offset > file.size() || rawSize > file.size() - offset) {
    throw StampRefusal("is not a complete PE file (the stamped-area section lies past its end)");
  }
  CheckKeyTexts(file, offset);
  return static_cast<std::size_t>(offset);
}

}  // namespace zelkor::stamp
