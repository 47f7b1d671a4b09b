/*
 * Tests RevisionSum and UnscrambleImage using repeatable random data. RandomBytes and RandomKey
 * seed std::mt19937 with fixed values, so every run sees the same image and key. The unscramble
 * test rebuilds, from the key alone, which byte of each 1/1024 slice must change and by which XOR
 * mask. It then checks that every other byte is untouched and that a second call with the same key
 * and sum restores the plain image. A final case pins the minimum size below which the image is
 * left as it is.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "image/scramble.h"

namespace zelkor::image {
namespace {

// Each byte is the low 8 bits of one generator draw; the same seed always yields the same bytes.
std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The key is kKeyBlockSize random bytes, so some key bytes may be zero, which the unscramble test
// handles.
std::array<std::uint8_t, kKeyBlockSize> RandomKey(unsigned seed) {
  const auto bytes = RandomBytes(kKeyBlockSize, seed);
  std::array<std::uint8_t, kKeyBlockSize> key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

TEST(RevisionSum, SumsFourSignedCharacters) {
  // 'D'=68, 'U'=85, '3'=51, '4'=52. Characters after the fourth are ignored, as the next line
  // checks.
  EXPECT_EQ(RevisionSum("DU34"), 68 + 85 + 51 + 52);
  EXPECT_EQ(RevisionSum("DU34567"), RevisionSum("DU34"));
  // The string is split after "\x80" because a hex escape absorbs every following hex digit, and
  // "AB" would otherwise join the escape. The characters count as signed: 0xFF is -1 and 0x80 is
  // -128.
  EXPECT_EQ(RevisionSum("\xFF\x80"
                        "AB"),
            -1 - 128 + 65 + 66);
  // A two-character text sums only what is present: 65 + 66 = 131.
  EXPECT_EQ(RevisionSum("AB"), 65 + 66);
}

TEST(UnscrambleImage, ChangesOneByteOfEachSliceAndUndoesItself) {
  // 65536 + 777 = 66313 is not a multiple of 1024. Its slice is 64 bytes, and the tail from byte
  // 65536 on must stay unchanged.
  for (std::size_t size : {std::size_t{2097152}, std::size_t{131072}, std::size_t{65536 + 777}}) {
    SCOPED_TRACE(size);
    // Seeding the key with the size gives each size a different key.
    const auto key = RandomKey(unsigned(size));
    // 68 + 85 + 51 + 53 = 257.
    const std::int32_t revisionSum = RevisionSum("DU35");  // low byte 1
    const std::vector<std::uint8_t> plain = RandomBytes(size, 7);
    std::vector<std::uint8_t> image = plain;
    ASSERT_TRUE(UnscrambleImage(image, key, revisionSum));

    std::vector<bool> expectChange(size, false);
    // Integer division: 2097152 gives 2048-byte slices, 66313 gives 64. The highest touched
    // position, 64*1023 + 63 = 65535, stays inside the image.
    const std::size_t slice = size / 1024;
    for (int i = 0; i < 1024; ++i) {
      // Slice i changes one byte among its first 64, chosen by key[i] % 64.
      const std::size_t position = slice * std::size_t(i) + key[std::size_t(i)] % 64;
      const int phase = (i + 1) % 7;
      // Mask 1 applies when (i+1) % 7 is 1 or 3, for example i = 0, 2, 7, 9. Otherwise the mask is
      // key[i], for example key[1] when i = 1.
      const std::uint8_t mask = (phase == 1 || phase == 3) ? 1 : key[std::size_t(i)];
      EXPECT_EQ(image[position], plain[position] ^ mask) << i;
      // A zero key byte gives a zero mask, so that position is expected to stay unchanged.
      expectChange[position] = mask != 0;
    }
    // Every byte outside the 1024 chosen positions must equal the plain image.
    for (std::size_t p = 0; p < size; ++p) {
      if (!expectChange[p]) {
        ASSERT_EQ(image[p], plain[p]) << p;
      }
    }

    // XOR with the same masks at the same positions undoes the first call.
    ASSERT_TRUE(UnscrambleImage(image, key, revisionSum));
    EXPECT_EQ(image, plain);
  }
}

TEST(UnscrambleImage, LeavesShortImagesAlone) {
  const auto key = RandomKey(3);
  std::vector<std::uint8_t> image = RandomBytes(65535, 1);
  const auto before = image;
  // An image one byte below 65536 is refused with false and left as it was, while an image of
  // exactly kMinScrambledImageSize is accepted.
  EXPECT_FALSE(UnscrambleImage(image, key, 1));
  EXPECT_EQ(image, before);
  std::vector<std::uint8_t> shortest(kMinScrambledImageSize);
  EXPECT_TRUE(UnscrambleImage(shortest, key, 1));
}

}  // namespace
}  // namespace zelkor::image
