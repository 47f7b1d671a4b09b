#pragma once
// The content of a file the program carries in place of an outside component it does not have
// (a port I/O library, a kernel driver): a text saying what it is, then a counter pattern, so
// that the block is recognisable in a hex dump and no two of its kilobytes look alike. Only its
// size matters to the program; it is never placed on a real system.
#include <array>
#include <cstdint>
#include <string_view>

namespace zelkor::platform {

// `step` and `shift` vary the pattern, so that the blocks of different files differ.
template <std::size_t Size>
std::array<std::uint8_t, Size> StandInBlock(std::string_view text, unsigned step, unsigned shift) {
  std::array<std::uint8_t, Size> block{};
  std::size_t i = 0;
  for (; i < text.size() && i < Size; ++i) block[i] = std::uint8_t(text[i]);
  for (; i < Size; ++i) block[i] = std::uint8_t((i * step + (i >> shift)) & 0xFF);
  return block;
}

}  // namespace zelkor::platform
