#pragma once
// The answer value of the after-flash handshake, from the drive's table and challenge.
#include <array>
#include <cstdint>

namespace zelkor::atapi {

// `words` are the first five big-endian values of the handshake table (0 already counts as 1
// here too); `first` and `second` are challenge bytes 32 and 33.
std::uint16_t HandshakeAnswer(std::array<std::uint16_t, 5> words, std::uint8_t first,
                              std::uint8_t second);

}  // namespace zelkor::atapi
