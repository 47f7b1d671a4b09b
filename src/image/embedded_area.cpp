// The stamped area itself. It lives alone in this file, so that only programs that call
// EmbeddedStampedArea carry it (and look like a zelkor executable to the stamping tool).
#include <array>
#include <cstddef>
#include <cstdint>

#include "image/example_block.h"
#include "image/stamped_area.h"

namespace zelkor::image {

namespace detail {

// The area as it lies in the executable. It sits in a section of its own so that the stamping
// tool finds it through the section headers (ELF) or the section table (PE); its initialiser is not
// all zero, so the section holds file bytes (ELF progbits, PE initialised data) that the tool can
// rewrite, not a .bss reservation. It is defined in the same object file as the accessor the
// program calls, so a static-library link keeps it, and it is writable because start-up and the
// command-line image load write into it.
struct alignas(64) EmbeddedArea {
  BlockBytes block;
  std::array<std::uint8_t, kKeyAreaSize> keys;
  std::array<std::uint8_t, kImageAreaSize> images;
};
static_assert(offsetof(EmbeddedArea, keys) == kKeyAreaOffset);
static_assert(offsetof(EmbeddedArea, images) == kImageBaseOffset);
static_assert(sizeof(EmbeddedArea) >= kAreaSize);

// The section names are kElfSectionName and kPeSectionName of stamped_layout.h (the attribute
// needs a literal). A PE section name has at most 8 bytes: a longer one would go to the COFF
// string table, which the image loader and the stamping tool do not read.
#ifdef _WIN32
#define ZELKOR_STAMP_SECTION ".zelkor"
#else
#define ZELKOR_STAMP_SECTION ".zelkor_stamp"
#endif
[[gnu::used, gnu::section(ZELKOR_STAMP_SECTION)]] EmbeddedArea gZelkorStampedArea = {
    MakeExampleBlock('0'), {}, {}};
#undef ZELKOR_STAMP_SECTION

}  // namespace detail

StampedArea EmbeddedStampedArea() {
  return StampedArea(std::span<std::uint8_t>(
      reinterpret_cast<std::uint8_t*>(&detail::gZelkorStampedArea), kAreaSize));
}

}  // namespace zelkor::image
