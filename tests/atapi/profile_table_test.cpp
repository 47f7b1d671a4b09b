// The identity table, the group table, the offset rule and the store agree with each other;
// the lookup and the three frame shapes of the upload.
#include <gtest/gtest.h>

#include <set>

#include "atapi/flash_profiles.h"
#include "atapi/profile_store.h"
#include "tests/atapi/atapi_test_support.h"

namespace zelkor::atapi {
namespace {

std::array<std::uint8_t, 4> Id(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {a, b, c, d};
}

TEST(ProfileTable, LengthsGroupsOffsetsAndStoreAgree) {
  std::set<std::array<std::uint8_t, 4>> identities;
  std::size_t runningOffset = 0;
  std::size_t groups = 1;
  EXPECT_EQ(ProfileOffset(0), 0u);
  for (std::size_t n = 0; n < kIdentityRecords; ++n) {
    SCOPED_TRACE(n);
    const std::size_t length = RecordLength(n);
    EXPECT_GE(length, 314u);
    EXPECT_LE(length, 2626u);
    EXPECT_EQ(kIdentityTable[n * 6 + 2], 0) << "byte 2 of every identity is 0";
    identities.insert(Id(kIdentityTable[n * 6], kIdentityTable[n * 6 + 1],
                         kIdentityTable[n * 6 + 2], kIdentityTable[n * 6 + 3]));
    if (n > 0) {
      if (kGroupTable[n] == kGroupTable[n - 1]) {
        // Records that share a profile share its length and its place in the store.
        EXPECT_EQ(length, RecordLength(n - 1));
        EXPECT_EQ(ProfileOffset(n), ProfileOffset(n - 1));
      } else {
        EXPECT_EQ(kGroupTable[n], kGroupTable[n - 1] + 1);
        runningOffset += RecordLength(n - 1);
        ++groups;
      }
    }
    EXPECT_EQ(ProfileOffset(n), runningOffset);
  }
  EXPECT_EQ(identities.size(), kIdentityRecords) << "every identity appears once";
  EXPECT_EQ(groups, kProfileCount);
  EXPECT_EQ(kProfileStoreSize, runningOffset + RecordLength(kIdentityRecords - 1));
  EXPECT_EQ(ProfileStore().size(), kProfileStoreSize);
}

TEST(ProfileTable, ProfilesFromRecordTwoOnOpenWithALongJump) {
  for (std::size_t n = 2; n < kIdentityRecords; ++n) {
    const auto profile = ProfileOf(int(n));
    ASSERT_EQ(profile.size(), RecordLength(n));
    EXPECT_EQ(profile[0], kLongJumpOpcode) << "record " << n;
  }
  if (!ProfileStoreGenerated()) GTEST_SKIP() << "a real store: its banners are its own";
  for (std::size_t n = 2; n < kIdentityRecords; ++n) {
    const auto profile = ProfileOf(int(n));
    const std::string text(profile.begin(), profile.end());
    const std::string_view chips = kProfileChips[kGroupTable[n]];
    if (chips.empty()) continue;
    EXPECT_NE(text.find(std::string(kBannerPrefix) + std::string(chips)), std::string::npos)
        << "record " << n;
  }
}

TEST(ProfileTable, LookupMatchesAllFourIdentityBytes) {
  struct Case {
    std::array<std::uint8_t, 4> identity;
    int record;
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
    if (record < 0) continue;
    EXPECT_EQ(ProfileOf(record).data(), ProfileOf(c.sharesProfileWith).data());
  }
  EXPECT_NE(ProfileOf(26).data(), ProfileOf(34).data());
}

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
    std::vector<std::uint8_t> profile(c.length, 0xC3);
    std::vector<std::uint8_t> out(4096, 0xEE);
    const ProfileFrame frame = BuildProfileFrame(c.record, profile, out);
    EXPECT_EQ(frame.headerLength, c.header);
    EXPECT_EQ(frame.transferLength, c.transfer);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + long(c.header),
                           kIdentityTable.begin() + c.record * 6));
    EXPECT_EQ(out[c.header], 0xC3);
    if (c.length % 2) {
      EXPECT_EQ(out[c.header + c.length], 0);
    }
  }
  std::vector<std::uint8_t> tiny(100);
  EXPECT_EQ(BuildProfileFrame(72, ProfileOf(72), tiny).transferLength, 0u);
}

}  // namespace
}  // namespace zelkor::atapi
