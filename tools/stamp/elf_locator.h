#pragma once
// Finds the stamped area in a built zelkor executable: the section that holds it, found through
// the ELF section headers, checked for every key text of the block.
#include <cstddef>

#include "byte_source.h"

namespace zelkor::stamp {

// File offset of the stamped area. Throws StampRefusal when `file` is not an ELF executable,
// has no such section or one of another kind, or the key texts are not where they belong. Reads
// only the headers, the section names and the key texts.
std::size_t LocateElfStampedArea(const ByteSource& file);

}  // namespace zelkor::stamp
