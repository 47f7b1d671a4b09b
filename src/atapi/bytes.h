#pragma once
// Big-endian fields of command blocks and drive answers, read and written with named offsets.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zelkor::atapi {

inline std::uint16_t GetBe16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}
inline std::uint32_t GetBe24(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t(bytes[at]) << 16) | (std::uint32_t(bytes[at + 1]) << 8) | bytes[at + 2];
}
inline std::uint32_t GetBe32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
         (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}
inline void PutBe16(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = std::uint8_t(value >> 8);
  bytes[at + 1] = std::uint8_t(value);
}
inline void PutBe24(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = std::uint8_t(value >> 16);
  bytes[at + 1] = std::uint8_t(value >> 8);
  bytes[at + 2] = std::uint8_t(value);
}
inline void PutBe32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = std::uint8_t(value >> 24);
  bytes[at + 1] = std::uint8_t(value >> 16);
  bytes[at + 2] = std::uint8_t(value >> 8);
  bytes[at + 3] = std::uint8_t(value);
}

// A single-byte text of a fixed-width field, up to its first NUL, as a C string copy reads it.
inline std::string TextOf(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  return text;
}

}  // namespace zelkor::atapi
