#pragma once
// Finds the stamped area in a built zelkor executable of either kind: the Linux (ELF) program or
// the Windows (PE) one. The first bytes of the file say which; that format's locator does the rest.
#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_source.h"

namespace zelkor::stamp {

enum class ExecutableFormat : std::uint8_t { Elf, Pe };

// "ELF" or "PE".
const char* FormatName(ExecutableFormat format);

struct StampedAreaLocation {
  std::size_t offset = 0;  // of the area in the file
  ExecutableFormat format = ExecutableFormat::Elf;
};

// Throws StampRefusal when `file` is neither kind of executable or its locator refuses it. Reads
// only the headers, the section names and the key texts.
StampedAreaLocation LocateStampedArea(const ByteSource& file);
StampedAreaLocation LocateStampedArea(std::span<const std::uint8_t> file);

}  // namespace zelkor::stamp
