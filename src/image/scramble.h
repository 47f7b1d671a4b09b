#pragma once
// The image scramble. A stored image differs from the plain firmware in one byte of each of its
// 1024 equal slices; the key block of the image and the image's new revision say which byte and
// how. The routine is its own inverse: the worker runs it to unscramble its private copy before
// flashing, and the stamping tool runs it to scramble a plain image before storing it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "image/stamped_layout.h"

namespace zelkor::image {

inline constexpr int kScrambleSlices = 1024;

// Images shorter than this are never scrambled: the changed byte of the last slices could lie
// beyond the end of the image.
inline constexpr std::size_t kMinScrambledImageSize = 65536;

// Sum of the first four characters of a new revision, each taken as a signed byte (a missing
// character counts as 0). Its low byte takes part in the scramble.
std::int32_t RevisionSum(std::string_view revision);

// Position of the changed byte of slice i (0..1023) in an image of `imageSize` bytes.
constexpr std::size_t ScramblePosition(std::size_t imageSize,
                                       std::span<const std::uint8_t, kKeyBlockSize> key, int i) {
  return imageSize / kScrambleSlices * std::size_t(i) + (key[std::size_t(i)] % 64);
}

// The value XORed into that byte: the revision sum's low byte for slices 0, 2, 7, 9, 14, 16, ...
// ((i + 1) mod 7 is 1 or 3), the key byte for all others.
constexpr std::uint8_t ScrambleMask(std::span<const std::uint8_t, kKeyBlockSize> key,
                                    std::int32_t revisionSum, int i) {
  const int phase = (i + 1) % 7;
  return (phase == 1 || phase == 3) ? static_cast<std::uint8_t>(revisionSum & 0xFF)
                                    : key[std::size_t(i)];
}

// Scrambles or unscrambles `image` in place (1024 bytes change at most). Returns false and
// leaves the image untouched when it is shorter than kMinScrambledImageSize.
bool UnscrambleImage(std::span<std::uint8_t> image,
                     std::span<const std::uint8_t, kKeyBlockSize> key, std::int32_t revisionSum);

}  // namespace zelkor::image
