#pragma once
// A minimal 32-bit Windows executable built in memory, laid out as the MinGW-w64 linker lays
// out zelkor.exe: a DOS header pointing at the PE headers, a PE32 optional header with 16 data
// directories, a code section and the stamped-area section holding an unstamped area. It never
// runs; it gives the stamping tests a PE file without a cross compiler. Every field the
// locator reads is a member, so a test can spoil one.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/example_block.h"
#include "image/stamped_layout.h"

namespace zelkor::stamp::testing {

struct PeSection {
  std::string name;  // up to 8 bytes
  std::uint32_t virtualSize = 0, rawSize = 0, rawPointer = 0;
  std::uint32_t characteristics = 0;
};

struct PeImage {
  static constexpr std::uint32_t kFileAlignment = 0x200;
  static constexpr std::uint32_t kAreaRawSize =
      (image::kAreaSize + kFileAlignment - 1) / kFileAlignment * kFileAlignment;

  std::uint32_t lfanew = 0x80;
  std::uint16_t machine = 0x014C;              // i386
  std::uint16_t fileCharacteristics = 0x0102;  // executable image, 32-bit words
  std::uint16_t optionalSize = 224;            // PE32: 96 bytes and 16 directories
  std::uint16_t magic = 0x010B;                // PE32
  std::uint32_t certificateSize = 0;           // data directory 4: a signature
  std::vector<PeSection> sections = {
      {".text", 0x100, 0x200, 0x400, 0x60000020},
      {std::string(image::kPeSectionName), image::kAreaSize, kAreaRawSize, 0x600, 0xC0000040},
  };

  // Offset of the first section header.
  std::uint32_t sectionTable() const { return lfanew + 24 + optionalSize; }

  // The file: headers, then each section's raw bytes (a section of the stamped area's name gets
  // the unstamped area, the others 0xCC), up to the end of the furthest one.
  std::vector<std::uint8_t> bytes() const {
    std::uint64_t end = sectionTable() + 40 * sections.size();
    for (const PeSection& s : sections) {
      end = std::max<std::uint64_t>(end, std::uint64_t(s.rawPointer) + s.rawSize);
      if (s.name == image::kPeSectionName) end = std::max(end, s.rawPointer + image::kBlockSize);
    }
    std::vector<std::uint8_t> file(end);
    auto put = [&file](std::uint64_t at, std::uint64_t value, int width) {
      for (int i = 0; i < width; ++i) file[at + std::uint64_t(i)] = std::uint8_t(value >> (8 * i));
    };
    put(0, 0x5A4D, 2);  // "MZ"
    put(0x3C, lfanew, 4);
    put(lfanew, 0x00004550, 4);  // "PE\0\0"
    const std::uint32_t coff = lfanew + 4;
    put(coff, machine, 2);
    put(coff + 2, sections.size(), 2);
    put(coff + 16, optionalSize, 2);
    put(coff + 18, fileCharacteristics, 2);
    const std::uint32_t optional = coff + 20;
    put(optional, magic, 2);
    put(optional + 32, 0x1000, 4);  // section alignment
    put(optional + 36, kFileAlignment, 4);
    if (optionalSize >= 96) put(optional + 92, (optionalSize - 96) / 8, 4);
    if (optionalSize >= 136) put(optional + 132, certificateSize, 4);
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const PeSection& s = sections[i];
      const std::uint64_t header = sectionTable() + 40 * i;
      std::copy_n(s.name.begin(), std::min<std::size_t>(s.name.size(), 8), file.begin() + header);
      put(header + 8, s.virtualSize, 4);
      put(header + 12, 0x1000 * (i + 1), 4);
      put(header + 16, s.rawSize, 4);
      put(header + 20, s.rawPointer, 4);
      put(header + 36, s.characteristics, 4);
      if (s.name == image::kPeSectionName) {
        const image::BlockBytes block = image::MakeExampleBlock('0');
        std::copy(block.begin(), block.end(), file.begin() + s.rawPointer);
      } else {
        std::fill_n(file.begin() + s.rawPointer, s.rawSize, 0xCC);
      }
    }
    return file;
  }
};

}  // namespace zelkor::stamp::testing
