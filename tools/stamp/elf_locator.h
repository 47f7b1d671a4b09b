#pragma once
// Finds the stamped area in a built zelkor executable: the section that holds it, found through
// the ELF section headers, checked for every key text of the block.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zelkor::stamp {

// File offset of the stamped area. Throws StampRefusal when `file` is not an ELF executable,
// has no such section or one of another kind, or the key texts are not where they belong.
std::size_t LocateStampedArea(std::span<const std::uint8_t> file);

}  // namespace zelkor::stamp
