#pragma once
// The last check before a stamped area is trusted, whatever the executable's format: every key
// text of the block stands at its offset, which tells a zelkor build from anything else that has
// a section of the same name and size.
#include <cstdint>

#include "byte_source.h"

namespace zelkor::stamp {

// Throws StampRefusal naming the first key text that is not where it belongs. The whole area
// lies inside `file` (the caller checked).
void CheckKeyTexts(const ByteSource& file, std::uint64_t areaOffset);

}  // namespace zelkor::stamp
