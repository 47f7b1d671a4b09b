#pragma once
// Finds the stamped area in a built zelkor.exe: the 32-bit Windows (PE32, i386) executable
// carries it in a section of its own, found through the DOS header, the PE headers and the
// section table, then checked for every key text of the block.
#include <cstddef>

#include "byte_source.h"

namespace zelkor::stamp {

// File offset of the stamped area. Throws StampRefusal when `file` is not a PE32 i386
// executable, is signed, has no such section or one that cannot hold the area, or the key texts
// are not where they belong. Every read lies inside the file; only the headers, the section
// table and the key texts are read.
std::size_t LocatePeStampedArea(const ByteSource& file);

}  // namespace zelkor::stamp
