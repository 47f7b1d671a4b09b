/*
 * Supplies the bytes that are installed as the port library and driver files, and the choice is
 * made when the program is built. When a block is given through ZELKOR_PORT_LIBRARY_BLOCK or
 * ZELKOR_PORT_DRIVER_BLOCK, it is embedded as an array and its size is checked against the
 * expected size. Otherwise a platform helper builds a block of that size once, and later calls
 * reuse it. CarriesRealPortFiles reports which of the two ways the build took.
 */
#include "portio/port_driver_files.h"

#include "platform/stand_in_block.h"

namespace zelkor::portio {

namespace {

#ifdef ZELKOR_PORT_LIBRARY_BLOCK
constexpr std::uint8_t kLibraryFile[] = {
#include ZELKOR_PORT_LIBRARY_BLOCK
};
// Stops the build when the included bytes differ from the size that marks an installed file as the
// right one, because an installed file is recognised only by its size.
static_assert(sizeof(kLibraryFile) == kPortLibraryFileSize);
#endif
#ifdef ZELKOR_PORT_DRIVER_BLOCK
constexpr std::uint8_t kDriverFile[] = {
#include ZELKOR_PORT_DRIVER_BLOCK
};
static_assert(sizeof(kDriverFile) == kPortDriverFileSize);
#endif

}  // namespace

std::span<const std::uint8_t> PortLibraryBlock() {
#ifdef ZELKOR_PORT_LIBRARY_BLOCK
  return kLibraryFile;
#else
  // A function-local static: the block is built on the first call, and every later call returns a
  // span over the same storage.
  static const auto block = platform::StandInBlock<kPortLibraryFileSize>(
      "Zelkor port library stand-in. Not a loadable module: the size marks the installed "
      "file; a machine that needs the real library gets it from a build given the file.\n",
      7, 10);
  return block;
#endif
}

std::span<const std::uint8_t> PortDriverBlock() {
#ifdef ZELKOR_PORT_DRIVER_BLOCK
  return kDriverFile;
#else
  static const auto block = platform::StandInBlock<kPortDriverFileSize>(
      "Zelkor port driver stand-in. Not a loadable driver: the size marks the installed "
      "file; a machine that needs the real driver gets it from a build given the file.\n",
      7, 10);
  return block;
#endif
}

bool CarriesRealPortFiles(bool ntFamily) {
#ifdef ZELKOR_PORT_LIBRARY_BLOCK
  constexpr bool library = true;
#else
  constexpr bool library = false;
#endif
#ifdef ZELKOR_PORT_DRIVER_BLOCK
  constexpr bool driver = true;
#else
  constexpr bool driver = false;
#endif
  // Example: a build given only the library block returns true for the 9x family (ntFamily false).
  // It returns false for the NT family, which also needs the driver.
  return library && (driver || !ntFamily);
}

}  // namespace zelkor::portio
