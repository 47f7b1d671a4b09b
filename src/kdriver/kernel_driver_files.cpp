#include "kdriver/kernel_driver_files.h"

#include <array>
#include <string_view>

namespace zelkor::kdriver {

namespace {

#ifdef ZELKOR_KERNEL_DRIVER_BLOCK
constexpr std::uint8_t kNtFile[] = {
#include ZELKOR_KERNEL_DRIVER_BLOCK
};
static_assert(sizeof(kNtFile) == kNtDriverFileSize);
#endif
#ifdef ZELKOR_KERNEL_VXD_BLOCK
constexpr std::uint8_t kVxdFile[] = {
#include ZELKOR_KERNEL_VXD_BLOCK
};
static_assert(sizeof(kVxdFile) == kVxdDriverFileSize);
#endif

// A block of `Size` bytes: a text saying what it is, then a counter pattern that differs from
// the port library's, so that a hex dump tells the blocks apart.
template <std::size_t Size>
std::array<std::uint8_t, Size> StandIn(std::string_view text) {
  std::array<std::uint8_t, Size> block{};
  std::size_t i = 0;
  for (; i < text.size() && i < Size; ++i) block[i] = std::uint8_t(text[i]);
  for (; i < Size; ++i) block[i] = std::uint8_t((i * 13 + (i >> 9)) & 0xFF);
  return block;
}

}  // namespace

std::span<const std::uint8_t> NtDriverBlock() {
#ifdef ZELKOR_KERNEL_DRIVER_BLOCK
  return kNtFile;
#else
  static const auto block = StandIn<kNtDriverFileSize>(
      "Zelkor kernel driver stand-in (NT family). Not a loadable driver: a machine that needs "
      "the real driver gets it from a build given the file.\n");
  return block;
#endif
}

std::span<const std::uint8_t> VxdDriverBlock() {
#ifdef ZELKOR_KERNEL_VXD_BLOCK
  return kVxdFile;
#else
  static const auto block = StandIn<kVxdDriverFileSize>(
      "Zelkor kernel driver stand-in (9x family). Not a loadable driver: a machine that needs "
      "the real driver gets it from a build given the file.\n");
  return block;
#endif
}

}  // namespace zelkor::kdriver
