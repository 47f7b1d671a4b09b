/*
 * Tells which kind of zelkor executable a file is from its first four bytes, hands the file to
 * that format's locator and tags the found offset with the format. Either overload works on a
 * ByteSource, so a file in memory and one read in parts are treated alike.
 */
#include "area_locator.h"

#include <array>
#include <cstring>

#include "elf_locator.h"
#include "pe_locator.h"
#include "stamp_error.h"

namespace zelkor::stamp {

const char* FormatName(ExecutableFormat format) {
  return format == ExecutableFormat::Pe ? "PE" : "ELF";
}

StampedAreaLocation LocateStampedArea(const ByteSource& file) {
  std::array<std::uint8_t, 4> magic{};
  // A file shorter than four bytes keeps the zeroed magic, matches neither format and is refused.
  if (file.size() >= magic.size()) file.read(0, magic);
  if (std::memcmp(magic.data(),
                  "\x7f"
                  "ELF",
                  4) == 0) {
    return {LocateElfStampedArea(file), ExecutableFormat::Elf};
  }
  if (magic[0] == 'M' && magic[1] == 'Z') {
    return {LocatePeStampedArea(file), ExecutableFormat::Pe};
  }
  throw StampRefusal("is not an executable of a known kind (neither ELF nor PE)");
}

StampedAreaLocation LocateStampedArea(std::span<const std::uint8_t> file) {
  return LocateStampedArea(MemoryBytes(file));
}

}  // namespace zelkor::stamp
