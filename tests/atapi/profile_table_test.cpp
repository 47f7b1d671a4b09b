// The identity table, the group table, the offset rule and the store agree with each other;
// the lookup and the three frame shapes of the upload.
#include <gtest/gtest.h>

#include <set>

#include "atapi/flash_profiles.h"
#include "atapi/profile_store.h"
#include "tests/atapi/atapi_test_support.h"

namespace zelkor::atapi {
namespace {

// Builds the four-byte identity key that the uniqueness set and FindProfile both take, from the
// first four of a record's six table bytes.
std::array<std::uint8_t, 4> Id(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {a, b, c, d};
}

// Rebuilds every offset from the lengths alone. Records form runs of one group, and a new group
// starts where the previous one ended, so an offset changes only at a group boundary.
TEST(ProfileTable, LengthsGroupsOffsetsAndStoreAgree) {
  std::set<std::array<std::uint8_t, 4>> identities;
  std::size_t runningOffset = 0;
  // Starts at one because record 0 opens the first group before the loop sees any boundary.
  std::size_t groups = 1;
  EXPECT_EQ(ProfileOffset(0), 0u);
  for (std::size_t n = 0; n < kIdentityRecords; ++n) {
    SCOPED_TRACE(n);
    const std::size_t length = RecordLength(n);
    EXPECT_GE(length, 314u);
    EXPECT_LE(length, 2626u);
    // Each identity entry is six bytes wide, hence the stride of 6. Only bytes 0 to 3 form the
    // identity checked here.
    EXPECT_EQ(kIdentityTable[n * 6 + 2], 0) << "byte 2 of every identity is 0";
    // A duplicate identity would leave the set smaller than the record count, which the check
    // after the loop catches.
    identities.insert(Id(kIdentityTable[n * 6], kIdentityTable[n * 6 + 1],
                         kIdentityTable[n * 6 + 2], kIdentityTable[n * 6 + 3]));
    if (n > 0) {
      if (kGroupTable[n] == kGroupTable[n - 1]) {
        // Records that share a profile share its length and its place in the store.
        EXPECT_EQ(length, RecordLength(n - 1));
        EXPECT_EQ(ProfileOffset(n), ProfileOffset(n - 1));
      } else {
        // Group numbers must rise by exactly one at each change, so no group is skipped or split
        // into two runs.
        EXPECT_EQ(kGroupTable[n], kGroupTable[n - 1] + 1);
        // The new group begins after the last record of the previous one: record 1 sits at 0 + 314
        // = 314, and record 2 at 314 + 452 = 766.
        runningOffset += RecordLength(n - 1);
        ++groups;
      }
    }
    EXPECT_EQ(ProfileOffset(n), runningOffset);
  }
  EXPECT_EQ(identities.size(), kIdentityRecords) << "every identity appears once";
  EXPECT_EQ(groups, kProfileCount);
  // The store ends where the last record ends: 58776 + 2366 = 61142, the same figure the next test
  // pins.
  EXPECT_EQ(kProfileStoreSize, runningOffset + RecordLength(kIdentityRecords - 1));
  // Ties the built store to the constant, so a store of the wrong size fails here and not as an
  // out-of-range view later.
  EXPECT_EQ(ProfileStore().size(), kProfileStoreSize);
}

TEST(ProfileTable, EveryRecordHasItsIdentityLengthAndStoreOffset) {
  // Written out record by record, not derived: a wrong length or a misplaced group boundary in
  // the table would move every offset after it, and the derivation would agree with itself.
  struct Row {
    std::array<std::uint8_t, 4> identity;
    std::size_t length;
    std::size_t offset;
  };
  // A shared offset marks records of one profile, as with records 2 and 3 at 766, or 21 to 25 at
  // 16156. Each change of offset equals the previous group's length.
  const Row rows[] = {
      {{0xDA, 0xC8, 0x00, 0x00}, 314, 0},       // 0
      {{0xBF, 0xB4, 0x00, 0x00}, 452, 314},     // 1
      {{0xBF, 0xD6, 0x00, 0x01}, 1280, 766},    // 2
      {{0xBF, 0xB6, 0x00, 0x01}, 1280, 766},    // 3
      {{0x37, 0x8C, 0x00, 0x01}, 1280, 2046},   // 4
      {{0xBF, 0xD7, 0x00, 0x03}, 998, 3326},    // 5
      {{0x37, 0x0D, 0x00, 0x02}, 796, 4324},    // 6
      {{0xBF, 0xB6, 0x00, 0x02}, 694, 5120},    // 7
      {{0xBF, 0xD6, 0x00, 0x02}, 694, 5120},    // 8
      {{0xDA, 0xB5, 0x00, 0x02}, 698, 5814},    // 9
      {{0xDA, 0xB5, 0x00, 0x01}, 1280, 6512},   // 10
      {{0xBF, 0xD7, 0x00, 0x04}, 854, 7792},    // 11
      {{0xC2, 0xB6, 0x00, 0x03}, 830, 8646},    // 12
      {{0xDA, 0x46, 0x00, 0x03}, 742, 9476},    // 13
      {{0x37, 0xB5, 0x00, 0x03}, 946, 10218},   // 14
      {{0xC2, 0xB6, 0x00, 0x07}, 798, 11164},   // 15
      {{0xDA, 0x46, 0x00, 0x07}, 710, 11962},   // 16
      {{0x37, 0xB5, 0x00, 0x04}, 942, 12672},   // 17
      {{0x37, 0xB5, 0x00, 0x07}, 802, 13614},   // 18
      {{0x9D, 0x3E, 0x00, 0x04}, 986, 14416},   // 19
      {{0xDA, 0xB6, 0x00, 0x07}, 754, 15402},   // 20
      {{0x6A, 0xBF, 0x00, 0x09}, 2050, 16156},  // 21
      {{0xBF, 0x43, 0x00, 0x09}, 2050, 16156},  // 22
      {{0x9D, 0x7D, 0x00, 0x09}, 2050, 16156},  // 23
      {{0xC2, 0x11, 0x00, 0x09}, 2050, 16156},  // 24
      {{0xEF, 0x31, 0x00, 0x09}, 2050, 16156},  // 25
      {{0xBF, 0x44, 0x00, 0x07}, 1926, 18206},  // 26
      {{0xEF, 0x32, 0x00, 0x07}, 1926, 18206},  // 27
      {{0x9D, 0x7E, 0x00, 0x07}, 1926, 18206},  // 28
      {{0xC2, 0x20, 0x00, 0x07}, 1926, 18206},  // 29
      {{0xC2, 0x12, 0x00, 0x07}, 1926, 18206},  // 30
      {{0xBF, 0x49, 0x00, 0x0C}, 1658, 20132},  // 31
      {{0x9D, 0x7C, 0x00, 0x0C}, 1658, 20132},  // 32
      {{0xC2, 0x10, 0x00, 0x0C}, 1658, 20132},  // 33
      {{0xBF, 0x44, 0x00, 0x0F}, 1734, 21790},  // 34
      {{0xC2, 0x20, 0x00, 0x0F}, 1734, 21790},  // 35
      {{0xC2, 0x12, 0x00, 0x0F}, 1734, 21790},  // 36
      {{0x9D, 0x7E, 0x00, 0x0F}, 1734, 21790},  // 37
      {{0xBF, 0x44, 0x00, 0x11}, 1818, 23524},  // 38
      {{0xC2, 0x12, 0x00, 0x11}, 1818, 23524},  // 39
      {{0x9D, 0x7E, 0x00, 0x11}, 1818, 23524},  // 40
      {{0xEF, 0x32, 0x00, 0x11}, 1818, 23524},  // 41
      {{0xEF, 0x12, 0x00, 0x11}, 1818, 23524},  // 42
      {{0xBF, 0x44, 0x00, 0x10}, 1790, 25342},  // 43
      {{0xC2, 0x12, 0x00, 0x10}, 1790, 25342},  // 44
      {{0x9D, 0x7E, 0x00, 0x10}, 1790, 25342},  // 45
      {{0xEF, 0x12, 0x00, 0x10}, 1790, 25342},  // 46
      {{0x9D, 0x7C, 0x00, 0x12}, 1706, 27132},  // 47
      {{0xC2, 0x10, 0x00, 0x12}, 1706, 27132},  // 48
      {{0xBF, 0x49, 0x00, 0x12}, 1706, 27132},  // 49
      {{0xBF, 0x44, 0x00, 0x19}, 1962, 28838},  // 50
      {{0x9D, 0x7E, 0x00, 0x19}, 1962, 28838},  // 51
      {{0xC2, 0x12, 0x00, 0x19}, 1962, 28838},  // 52
      {{0xBF, 0x8D, 0x00, 0x19}, 1962, 28838},  // 53
      {{0xEF, 0x12, 0x00, 0x19}, 1962, 28838},  // 54
      {{0xEF, 0x32, 0x00, 0x19}, 1962, 28838},  // 55
      {{0xBF, 0xD8, 0x00, 0x05}, 1234, 30800},  // 56
      {{0x01, 0x37, 0x00, 0x05}, 1234, 30800},  // 57
      {{0xC2, 0x37, 0x00, 0x05}, 1234, 30800},  // 58
      {{0xC2, 0x38, 0x00, 0x05}, 1234, 30800},  // 59
      {{0xBF, 0xD8, 0x00, 0x06}, 1078, 32034},  // 60
      {{0x01, 0x37, 0x00, 0x06}, 1122, 33112},  // 61
      {{0xC2, 0x37, 0x00, 0x06}, 1138, 34234},  // 62
      {{0xBF, 0xD8, 0x00, 0x0A}, 982, 35372},   // 63
      {{0x01, 0x37, 0x00, 0x0A}, 1174, 36354},  // 64
      {{0x01, 0x37, 0x00, 0x8A}, 1174, 37528},  // 65
      {{0xBF, 0xD8, 0x00, 0x8A}, 1054, 38702},  // 66
      {{0xBF, 0x40, 0x00, 0x0B}, 2430, 39756},  // 67
      {{0xBF, 0x80, 0x00, 0x0B}, 2430, 39756},  // 68
      {{0xC2, 0x13, 0x00, 0x0B}, 2430, 39756},  // 69
      {{0xBF, 0x80, 0x00, 0x0D}, 2166, 42186},  // 70
      {{0xBF, 0x40, 0x00, 0x0D}, 2166, 42186},  // 71
      {{0xEF, 0x14, 0x00, 0x0D}, 2266, 44352},  // 72
      {{0xBF, 0x41, 0x00, 0x0D}, 2266, 44352},  // 73
      {{0xC2, 0x14, 0x00, 0x0D}, 2266, 44352},  // 74
      {{0x01, 0x14, 0x00, 0x0D}, 2266, 44352},  // 75
      {{0xEF, 0x14, 0x00, 0x0E}, 2626, 46618},  // 76
      {{0xC2, 0x14, 0x00, 0x0E}, 2626, 46618},  // 77
      {{0x01, 0x14, 0x00, 0x0E}, 2626, 46618},  // 78
      {{0xBF, 0x41, 0x00, 0x0E}, 2626, 46618},  // 79
      {{0x20, 0x15, 0x00, 0x0E}, 2626, 46618},  // 80
      {{0x1C, 0x14, 0x00, 0x0E}, 2626, 46618},  // 81
      {{0xEF, 0x14, 0x00, 0x13}, 2506, 49244},  // 82
      {{0xC2, 0x14, 0x00, 0x13}, 2506, 49244},  // 83
      {{0xBF, 0x41, 0x00, 0x13}, 2506, 49244},  // 84
      {{0x01, 0x14, 0x00, 0x13}, 2506, 49244},  // 85
      {{0x20, 0x15, 0x00, 0x13}, 2506, 49244},  // 86
      {{0xEF, 0x14, 0x00, 0x16}, 2278, 51750},  // 87
      {{0xC2, 0x14, 0x00, 0x16}, 2278, 51750},  // 88
      {{0xBF, 0x41, 0x00, 0x16}, 2278, 51750},  // 89
      {{0x01, 0x14, 0x00, 0x16}, 2278, 51750},  // 90
      {{0x1C, 0x14, 0x00, 0x16}, 2278, 51750},  // 91
      {{0xEF, 0x14, 0x00, 0x18}, 2298, 54028},  // 92
      {{0xC2, 0x14, 0x00, 0x18}, 2298, 54028},  // 93
      {{0xBF, 0x41, 0x00, 0x18}, 2298, 54028},  // 94
      {{0x01, 0x14, 0x00, 0x18}, 2298, 54028},  // 95
      {{0xEF, 0x14, 0x00, 0x15}, 2450, 56326},  // 96
      {{0xC2, 0x14, 0x00, 0x15}, 2450, 56326},  // 97
      {{0xBF, 0x41, 0x00, 0x15}, 2450, 56326},  // 98
      {{0x01, 0x14, 0x00, 0x15}, 2450, 56326},  // 99
      {{0xBF, 0xC8, 0x00, 0x1A}, 2366, 58776},  // 100
  };
  // An assert, not an expect, so the loop below never indexes past rows if the table's record
  // count changes.
  ASSERT_EQ(std::size(rows), kIdentityRecords);
  for (std::size_t n = 0; n < kIdentityRecords; ++n) {
    SCOPED_TRACE(n);
    const Row& row = rows[n];
    // Compares the four identity bytes with the start of the record's six-byte table entry.
    EXPECT_TRUE(
        std::equal(row.identity.begin(), row.identity.end(), kIdentityTable.begin() + long(n * 6)));
    EXPECT_EQ(RecordLength(n), row.length);
    EXPECT_EQ(ProfileOffset(n), row.offset);
    const auto profile = ProfileOf(int(n));
    ASSERT_EQ(profile.size(), row.length);
    // The view ProfileOf returns must point into ProfileStore's data at exactly the expected
    // offset, not at some other buffer of equal content.
    EXPECT_EQ(std::size_t(profile.data() - ProfileStore().data()), row.offset);
    // Identities are unique, so looking a record's own identity up must return that record's
    // index.
    EXPECT_EQ(AtapiDevice::FindProfile(row.identity), int(n));
  }
  EXPECT_EQ(kProfileStoreSize, 61142u);
}

// Records 0 and 1 are left out of the opcode check. Every later record's profile must begin with
// the long-jump opcode.
TEST(ProfileTable, ProfilesFromRecordTwoOnOpenWithALongJump) {
  for (std::size_t n = 2; n < kIdentityRecords; ++n) {
    const auto profile = ProfileOf(int(n));
    ASSERT_EQ(profile.size(), RecordLength(n));
    EXPECT_EQ(profile[0], kLongJumpOpcode) << "record " << n;
  }
  // The banner check needs a generated store. With any other store the test stops here after the
  // opcode check.
  if (!ProfileStoreGenerated()) GTEST_SKIP() << "a real store: its banners are its own";
  for (std::size_t n = 2; n < kIdentityRecords; ++n) {
    const auto profile = ProfileOf(int(n));
    const std::string text(profile.begin(), profile.end());
    const std::string_view chips = kProfileChips[kGroupTable[n]];
    // A group with no chip text has no banner to look for.
    if (chips.empty()) continue;
    // The banner is the prefix followed by the group's chip text, and it may appear anywhere in
    // the profile's bytes.
    EXPECT_NE(text.find(std::string(kBannerPrefix) + std::string(chips)), std::string::npos)
        << "record " << n;
  }
}

// The lookup is exact on all four bytes. {BF,D6,01,01} differs from record 2 only in byte 2 and
// must not match.
TEST(ProfileTable, LookupMatchesAllFourIdentityBytes) {
  struct Case {
    std::array<std::uint8_t, 4> identity;
    int record;
    // Names a record of the same group, so a hit can be checked to land on the very same profile
    // bytes.
    int sharesProfileWith;
  };
  const Case cases[] = {
      {Id(0xBF, 0xD6, 0x00, 0x01), 2, 2},   {Id(0xBF, 0xB6, 0x00, 0x01), 3, 2},
      {Id(0xBF, 0xD6, 0x00, 0x02), 8, 7},   {Id(0xBF, 0x44, 0x00, 0x07), 26, 26},
      {Id(0xBF, 0x44, 0x00, 0x0F), 34, 34}, {Id(0xBF, 0xC8, 0x00, 0x1A), 100, 100},
      {Id(0xDA, 0xC8, 0x00, 0x00), 0, 0},   {Id(0xBF, 0xD6, 0x01, 0x01), -1, -1},
      {Id(0x00, 0x00, 0x00, 0x00), -1, -1},
  };
  for (const Case& c : cases) {
    const int record = AtapiDevice::FindProfile(c.identity);
    EXPECT_EQ(record, c.record);
    // A miss returns -1, which is no valid argument for ProfileOf, so the pointer check is
    // skipped.
    if (record < 0) continue;
    EXPECT_EQ(ProfileOf(record).data(), ProfileOf(c.sharesProfileWith).data());
  }
  // Records 26 and 34 share their first two identity bytes but differ in the last one (07 against
  // 0F), and they lie in different groups.
  EXPECT_NE(ProfileOf(26).data(), ProfileOf(34).data());
}

// Three shapes are covered. Records 0 and 1 take a 4-byte header and a transfer of header plus
// length (314 + 4 = 318). Records 3 and 4 take a 6-byte header with a transfer of 1280. The rest
// take 6 plus the length, made even (998 + 6 = 1004; 5 + 6 = 11, padded to 12).
TEST(ProfileTable, FramesHaveTheirThreeShapes) {
  struct Case {
    int record;
    std::size_t length;
    std::size_t header;
    std::size_t transfer;
  };
  const Case cases[] = {
      {0, 314, 4, 318},  {1, 452, 4, 456},    {3, 1280, 6, 1280}, {4, 1280, 6, 1280},
      {5, 998, 6, 1004}, {72, 2266, 6, 2272}, {10, 5, 6, 12},  // an odd length gains a zero byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // The profile filler 0xC3 makes the first payload byte recognisable right after the header.
    // The output is prefilled with 0xEE so a pad byte that the builder failed to write would show.
    std::vector<std::uint8_t> profile(c.length, 0xC3);
    std::vector<std::uint8_t> out(4096, 0xEE);
    const ProfileFrame frame = BuildProfileFrame(c.record, profile, out);
    EXPECT_EQ(frame.headerLength, c.header);
    EXPECT_EQ(frame.transferLength, c.transfer);
    // The header is the leading 4 or 6 bytes of the record's identity table entry, copied
    // verbatim.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + long(c.header),
                           kIdentityTable.begin() + c.record * 6));
    EXPECT_EQ(out[c.header], 0xC3);
    if (c.length % 2) {
      // The pad byte sits right after the payload and must have been written as zero over the 0xEE
      // filler.
      EXPECT_EQ(out[c.header + c.length], 0);
    }
  }
  // A 100-byte output cannot hold record 72's 2266-byte profile, and the builder reports a
  // transfer of zero instead of writing past it.
  std::vector<std::uint8_t> tiny(100);
  EXPECT_EQ(BuildProfileFrame(72, ProfileOf(72), tiny).transferLength, 0u);
}

}  // namespace
}  // namespace zelkor::atapi
