/*
 * Supplies the NT and 9x driver file blocks, either compiled in from the files that the
 * ZELKOR_KERNEL_DRIVER_BLOCK and ZELKOR_KERNEL_VXD_BLOCK macros name, or, when a macro is absent,
 * built once by platform::StandInBlock at that family's file size from a notice text.
 * CarriesRealDriverFile reports which case the build took for a family, so callers need not
 * inspect the bytes.
 */
#include "kdriver/kernel_driver_files.h"

#include "platform/stand_in_block.h"

namespace zelkor::kdriver {

namespace {

#ifdef ZELKOR_KERNEL_DRIVER_BLOCK
constexpr std::uint8_t kNtFile[] = {
#include ZELKOR_KERNEL_DRIVER_BLOCK
};
// A file of any other size stops the build, so every block has the size the header declares.
static_assert(sizeof(kNtFile) == kNtDriverFileSize);
#endif
#ifdef ZELKOR_KERNEL_VXD_BLOCK
constexpr std::uint8_t kVxdFile[] = {
#include ZELKOR_KERNEL_VXD_BLOCK
};
static_assert(sizeof(kVxdFile) == kVxdDriverFileSize);
#endif

}  // namespace

std::span<const std::uint8_t> NtDriverBlock() {
#ifdef ZELKOR_KERNEL_DRIVER_BLOCK
  return kNtFile;
#else
  // A function-local static, built on the first call; later calls return the same bytes.
  static const auto block = platform::StandInBlock<kNtDriverFileSize>(
      "Zelkor kernel driver stand-in (NT family). Not a loadable driver: a machine that needs "
      "the real driver gets it from a build given the file.\n",
      13, 9);
  return block;
#endif
}

std::span<const std::uint8_t> VxdDriverBlock() {
#ifdef ZELKOR_KERNEL_VXD_BLOCK
  return kVxdFile;
#else
  static const auto block = platform::StandInBlock<kVxdDriverFileSize>(
      "Zelkor kernel driver stand-in (9x family). Not a loadable driver: a machine that needs "
      "the real driver gets it from a build given the file.\n",
      13, 9);
  return block;
#endif
}

bool CarriesRealDriverFile(bool ntFamily) {
#ifdef ZELKOR_KERNEL_DRIVER_BLOCK
  constexpr bool nt = true;
#else
  constexpr bool nt = false;
#endif
#ifdef ZELKOR_KERNEL_VXD_BLOCK
  constexpr bool vxd = true;
#else
  constexpr bool vxd = false;
#endif
  return ntFamily ? nt : vxd;
}

}  // namespace zelkor::kdriver
