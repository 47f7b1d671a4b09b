/*
 * Each slice is at least 64 bytes and key % 64 stays inside it, so the 1024 positions are
 * distinct. Because the masks do not depend on the image bytes, a second run restores the input.
 */
#include "image/scramble.h"

namespace zelkor::image {

std::int32_t RevisionSum(std::string_view revision) {
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < 4 && i < revision.size(); ++i) {
    sum += static_cast<std::int8_t>(revision[i]);
  }
  return sum;
}

bool UnscrambleImage(std::span<std::uint8_t> image,
                     std::span<const std::uint8_t, kKeyBlockSize> key, std::int32_t revisionSum) {
  if (image.size() < kMinScrambledImageSize) return false;
  for (int i = 0; i < kScrambleSlices; ++i) {
    image[ScramblePosition(image.size(), key, i)] ^= ScrambleMask(key, revisionSum, i);
  }
  return true;
}

}  // namespace zelkor::image
