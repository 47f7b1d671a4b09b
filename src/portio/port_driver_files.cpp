#include "portio/port_driver_files.h"

#include <array>
#include <string_view>

namespace zelkor::portio {

namespace {

#ifdef ZELKOR_PORT_LIBRARY_BLOCK
constexpr std::uint8_t kLibraryFile[] = {
#include ZELKOR_PORT_LIBRARY_BLOCK
};
static_assert(sizeof(kLibraryFile) == kPortLibraryFileSize);
#endif
#ifdef ZELKOR_PORT_DRIVER_BLOCK
constexpr std::uint8_t kDriverFile[] = {
#include ZELKOR_PORT_DRIVER_BLOCK
};
static_assert(sizeof(kDriverFile) == kPortDriverFileSize);
#endif

// A block of `Size` bytes: a text saying what it is, then a counter pattern, so that the
// block is recognisable in a hex dump and no two of its kilobytes look alike.
template <std::size_t Size>
std::array<std::uint8_t, Size> StandIn(std::string_view text) {
  std::array<std::uint8_t, Size> block{};
  std::size_t i = 0;
  for (; i < text.size() && i < Size; ++i) block[i] = std::uint8_t(text[i]);
  for (; i < Size; ++i) block[i] = std::uint8_t((i * 7 + (i >> 10)) & 0xFF);
  return block;
}

}  // namespace

std::span<const std::uint8_t> PortLibraryBlock() {
#ifdef ZELKOR_PORT_LIBRARY_BLOCK
  return kLibraryFile;
#else
  static const auto block = StandIn<kPortLibraryFileSize>(
      "Zelkor port library stand-in. Not a loadable module: the size marks the installed "
      "file; a machine that needs the real library gets it from a build given the file.\n");
  return block;
#endif
}

std::span<const std::uint8_t> PortDriverBlock() {
#ifdef ZELKOR_PORT_DRIVER_BLOCK
  return kDriverFile;
#else
  static const auto block = StandIn<kPortDriverFileSize>(
      "Zelkor port driver stand-in. Not a loadable driver: the size marks the installed "
      "file; a machine that needs the real driver gets it from a build given the file.\n");
  return block;
#endif
}

}  // namespace zelkor::portio
