/*
 * Locates the stamped area of an ELF executable. It checks the identification bytes, picks the 32-
 * or 64-bit field layout and the byte order, and checks the section header table against the file
 * size. It then scans the section names for the single wanted one. ElfReader bounds every header
 * field it reads. The section found must be PROGBITS and large enough, and its key texts must
 * match before its offset is returned.
 */
#include "elf_locator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "image/stamped_layout.h"
#include "key_texts.h"
#include "stamp_error.h"

namespace zelkor::stamp {

namespace {

using image::kAreaSize;

constexpr std::uint32_t kSectionProgbits = 1;
constexpr std::uint16_t kTypeExecutable = 2;
constexpr std::uint16_t kTypeShared = 3;  // position-independent executables
constexpr std::uint16_t kSectionIndexExtended = 0xFFFF;

// Reads the little- or big-endian fields of one ELF file, refusing reads past its end. Only the
// fields asked for are read, so a large file costs no more than a small one.
class ElfReader {
 public:
  ElfReader(const ByteSource& file, bool bigEndian) : file_(file), big_(bigEndian) {}

  // Builds a value from `width` bytes (at most 8) in the file's byte order. For little-endian
  // bytes 34 12 with width 2, i=0 takes field[1]=0x12 and i=1 takes field[0]=0x34, which gives
  // 0x1234.
  std::uint64_t read(std::uint64_t offset, int width) const {
    std::array<std::uint8_t, 8> bytes{};
    const std::span<std::uint8_t> field = std::span(bytes).first(std::size_t(width));
    bytesAt(offset, field);
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
      value = (value << 8) | field[std::size_t(big_ ? i : width - 1 - i)];
    }
    return value;
  }

  void bytesAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    // Two comparisons instead of offset + size, so the check itself cannot overflow.
    if (offset > file_.size() || into.size() > file_.size() - offset) {
      throw StampRefusal("is not a complete ELF file (a header lies past its end)");
    }
    file_.read(offset, into);
  }

 private:
  const ByteSource& file_;
  bool big_;
};

// Byte offsets of the fields used, with the widths that differ between the classes. addrWidth is
// also the width of sh_offset and sh_size.
struct Layout {
  // ELF header
  int shoff, shoffWidth, type, shentsize, shnum, shstrndx;
  // Section header
  int shName, shType, shLink, shOffset, shSize, addrWidth;
};
constexpr Layout kElf32{0x20, 4, 0x10, 0x2E, 0x30, 0x32, 0, 4, 24, 16, 20, 4};
constexpr Layout kElf64{0x28, 8, 0x10, 0x3A, 0x3C, 0x3E, 0, 4, 40, 24, 32, 8};

}  // namespace

std::size_t LocateElfStampedArea(const ByteSource& file) {
  std::array<std::uint8_t, 16> ident{};
  // Too short even for the 16 identification bytes.
  if (file.size() < ident.size()) throw StampRefusal("is not an ELF executable");
  file.read(0, ident);
  if (std::memcmp(ident.data(),
                  "\x7f"
                  "ELF",
                  4) != 0) {
    throw StampRefusal("is not an ELF executable");
  }
  const std::uint8_t elfClass = ident[4];
  const std::uint8_t data = ident[5];
  if ((elfClass != 1 && elfClass != 2) || (data != 1 && data != 2)) {
    throw StampRefusal("is an ELF file of an unknown class or byte order");
  }
  // ident[4] is the class (2 = 64-bit) and ident[5] the data encoding (2 = big-endian).
  const Layout& L = elfClass == 2 ? kElf64 : kElf32;
  const ElfReader elf(file, data == 2);

  const auto type = elf.read(L.type, 2);
  if (type != kTypeExecutable && type != kTypeShared) {
    throw StampRefusal("is an ELF file but not an executable");
  }
  const std::uint64_t shoff = elf.read(L.shoff, L.shoffWidth);
  const std::uint64_t shentsize = elf.read(L.shentsize, 2);
  std::uint64_t shnum = elf.read(L.shnum, 2);
  std::uint64_t shstrndx = elf.read(L.shstrndx, 2);
  if (shoff == 0) throw StampRefusal("has no section headers");
  // Large files keep the section count and the name-table index in section header 0.
  if (shnum == 0) shnum = elf.read(shoff + L.shSize, L.addrWidth);
  if (shstrndx == kSectionIndexExtended) shstrndx = elf.read(shoff + L.shLink, 4);
  // Each entry must reach at least to the end of its sh_size field (24 bytes for 32-bit, 40 for
  // 64-bit), so every field read per header stays inside the entry.
  if (shnum == 0 || shstrndx >= shnum || shentsize < std::uint64_t(L.shSize + L.addrWidth)) {
    throw StampRefusal("has damaged section headers");
  }
  // Every section header lies inside the file (and their count cannot overflow the offsets).
  if (shoff > file.size() || shnum > (file.size() - shoff) / shentsize) {
    throw StampRefusal("is not a complete ELF file (a header lies past its end)");
  }

  auto header = [&](std::uint64_t index) { return shoff + index * shentsize; };
  const std::uint64_t names = elf.read(header(shstrndx) + L.shOffset, L.addrWidth);
  const std::uint64_t namesSize = elf.read(header(shstrndx) + L.shSize, L.addrWidth);
  // With the name table inside the file, the direct file.read in isWanted needs no bounds check of
  // its own.
  if (names > file.size() || namesSize > file.size() - names) {
    throw StampRefusal("has a damaged section name table");
  }
  // A section's name: only as many bytes as the wanted name and its end need.
  const std::string_view wanted = image::kElfSectionName;
  // Reads one byte more than the wanted name so that its terminating NUL is seen. A longer name
  // that only starts with the wanted one has no NUL in those bytes, so it compares as longer and
  // fails. Near the end of the table the read is cut short.
  auto isWanted = [&](std::uint64_t nameOffset) {
    if (nameOffset >= namesSize) return false;
    std::array<std::uint8_t, 64> buffer{};
    static_assert(image::kElfSectionName.size() < buffer.size());
    const std::size_t length =
        std::size_t(std::min<std::uint64_t>(wanted.size() + 1, namesSize - nameOffset));
    file.read(names + nameOffset, std::span(buffer).first(length));
    const std::string_view name(reinterpret_cast<const char*>(buffer.data()), length);
    return name.substr(0, name.find('\0')) == wanted;
  };

  std::optional<std::uint64_t> found;
  for (std::uint64_t i = 0; i < shnum; ++i) {
    if (!isWanted(elf.read(header(i) + L.shName, 4))) continue;
    // Two matching sections would leave it unclear which one to stamp.
    if (found) throw StampRefusal("has more than one stamped-area section");
    found = i;
  }
  if (!found) {
    throw StampRefusal("has no stamped area (no section " + std::string(image::kElfSectionName) +
                       "); it is not a zelkor executable");
  }
  const std::uint64_t kind = elf.read(header(*found) + L.shType, 4);
  const std::uint64_t offset = elf.read(header(*found) + L.shOffset, L.addrWidth);
  const std::uint64_t size = elf.read(header(*found) + L.shSize, L.addrWidth);
  // The section must hold file bytes (PROGBITS), be at least one area long, and have the whole
  // area inside the file, as CheckKeyTexts requires.
  if (kind != kSectionProgbits || size < kAreaSize || offset > file.size() ||
      kAreaSize > file.size() - offset) {
    throw StampRefusal("has a stamped-area section of the wrong kind or size");
  }
  CheckKeyTexts(file, offset);
  return static_cast<std::size_t>(offset);
}

}  // namespace zelkor::stamp
