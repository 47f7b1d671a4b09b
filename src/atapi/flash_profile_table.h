#pragma once
// The flash identities the program knows, which programming profile serves each, and where that
// profile lies in the profile store. Plain data; flash_profiles.h has the lookups, and a test
// checks that lengths, groups and offsets agree with each other and with the store.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelkor::atapi {

inline constexpr std::size_t kIdentityRecords = 101;
inline constexpr std::size_t kIdentityRecordSize = 6;  // identity, big-endian length
inline constexpr std::size_t kProfileCount = 44;

namespace detail {
struct IdentityEntry {
  std::uint8_t maker, device, zero, code;
  std::uint16_t length;
  std::uint32_t group;
};

// Record n of the identity table with its group; records that share a profile share a group.
inline constexpr std::array<IdentityEntry, kIdentityRecords> kIdentityEntries{{
    {0xDA, 0xC8, 0x00, 0x00, 314, 0},   {0xBF, 0xB4, 0x00, 0x00, 452, 1},
    {0xBF, 0xD6, 0x00, 0x01, 1280, 2},  {0xBF, 0xB6, 0x00, 0x01, 1280, 2},
    {0x37, 0x8C, 0x00, 0x01, 1280, 3},  {0xBF, 0xD7, 0x00, 0x03, 998, 4},
    {0x37, 0x0D, 0x00, 0x02, 796, 5},   {0xBF, 0xB6, 0x00, 0x02, 694, 6},
    {0xBF, 0xD6, 0x00, 0x02, 694, 6},   {0xDA, 0xB5, 0x00, 0x02, 698, 7},
    {0xDA, 0xB5, 0x00, 0x01, 1280, 8},  {0xBF, 0xD7, 0x00, 0x04, 854, 9},
    {0xC2, 0xB6, 0x00, 0x03, 830, 10},  {0xDA, 0x46, 0x00, 0x03, 742, 11},
    {0x37, 0xB5, 0x00, 0x03, 946, 12},  {0xC2, 0xB6, 0x00, 0x07, 798, 13},
    {0xDA, 0x46, 0x00, 0x07, 710, 14},  {0x37, 0xB5, 0x00, 0x04, 942, 15},
    {0x37, 0xB5, 0x00, 0x07, 802, 16},  {0x9D, 0x3E, 0x00, 0x04, 986, 17},
    {0xDA, 0xB6, 0x00, 0x07, 754, 18},  {0x6A, 0xBF, 0x00, 0x09, 2050, 19},
    {0xBF, 0x43, 0x00, 0x09, 2050, 19}, {0x9D, 0x7D, 0x00, 0x09, 2050, 19},
    {0xC2, 0x11, 0x00, 0x09, 2050, 19}, {0xEF, 0x31, 0x00, 0x09, 2050, 19},
    {0xBF, 0x44, 0x00, 0x07, 1926, 20}, {0xEF, 0x32, 0x00, 0x07, 1926, 20},
    {0x9D, 0x7E, 0x00, 0x07, 1926, 20}, {0xC2, 0x20, 0x00, 0x07, 1926, 20},
    {0xC2, 0x12, 0x00, 0x07, 1926, 20}, {0xBF, 0x49, 0x00, 0x0C, 1658, 21},
    {0x9D, 0x7C, 0x00, 0x0C, 1658, 21}, {0xC2, 0x10, 0x00, 0x0C, 1658, 21},
    {0xBF, 0x44, 0x00, 0x0F, 1734, 22}, {0xC2, 0x20, 0x00, 0x0F, 1734, 22},
    {0xC2, 0x12, 0x00, 0x0F, 1734, 22}, {0x9D, 0x7E, 0x00, 0x0F, 1734, 22},
    {0xBF, 0x44, 0x00, 0x11, 1818, 23}, {0xC2, 0x12, 0x00, 0x11, 1818, 23},
    {0x9D, 0x7E, 0x00, 0x11, 1818, 23}, {0xEF, 0x32, 0x00, 0x11, 1818, 23},
    {0xEF, 0x12, 0x00, 0x11, 1818, 23}, {0xBF, 0x44, 0x00, 0x10, 1790, 24},
    {0xC2, 0x12, 0x00, 0x10, 1790, 24}, {0x9D, 0x7E, 0x00, 0x10, 1790, 24},
    {0xEF, 0x12, 0x00, 0x10, 1790, 24}, {0x9D, 0x7C, 0x00, 0x12, 1706, 25},
    {0xC2, 0x10, 0x00, 0x12, 1706, 25}, {0xBF, 0x49, 0x00, 0x12, 1706, 25},
    {0xBF, 0x44, 0x00, 0x19, 1962, 26}, {0x9D, 0x7E, 0x00, 0x19, 1962, 26},
    {0xC2, 0x12, 0x00, 0x19, 1962, 26}, {0xBF, 0x8D, 0x00, 0x19, 1962, 26},
    {0xEF, 0x12, 0x00, 0x19, 1962, 26}, {0xEF, 0x32, 0x00, 0x19, 1962, 26},
    {0xBF, 0xD8, 0x00, 0x05, 1234, 27}, {0x01, 0x37, 0x00, 0x05, 1234, 27},
    {0xC2, 0x37, 0x00, 0x05, 1234, 27}, {0xC2, 0x38, 0x00, 0x05, 1234, 27},
    {0xBF, 0xD8, 0x00, 0x06, 1078, 28}, {0x01, 0x37, 0x00, 0x06, 1122, 29},
    {0xC2, 0x37, 0x00, 0x06, 1138, 30}, {0xBF, 0xD8, 0x00, 0x0A, 982, 31},
    {0x01, 0x37, 0x00, 0x0A, 1174, 32}, {0x01, 0x37, 0x00, 0x8A, 1174, 33},
    {0xBF, 0xD8, 0x00, 0x8A, 1054, 34}, {0xBF, 0x40, 0x00, 0x0B, 2430, 35},
    {0xBF, 0x80, 0x00, 0x0B, 2430, 35}, {0xC2, 0x13, 0x00, 0x0B, 2430, 35},
    {0xBF, 0x80, 0x00, 0x0D, 2166, 36}, {0xBF, 0x40, 0x00, 0x0D, 2166, 36},
    {0xEF, 0x14, 0x00, 0x0D, 2266, 37}, {0xBF, 0x41, 0x00, 0x0D, 2266, 37},
    {0xC2, 0x14, 0x00, 0x0D, 2266, 37}, {0x01, 0x14, 0x00, 0x0D, 2266, 37},
    {0xEF, 0x14, 0x00, 0x0E, 2626, 38}, {0xC2, 0x14, 0x00, 0x0E, 2626, 38},
    {0x01, 0x14, 0x00, 0x0E, 2626, 38}, {0xBF, 0x41, 0x00, 0x0E, 2626, 38},
    {0x20, 0x15, 0x00, 0x0E, 2626, 38}, {0x1C, 0x14, 0x00, 0x0E, 2626, 38},
    {0xEF, 0x14, 0x00, 0x13, 2506, 39}, {0xC2, 0x14, 0x00, 0x13, 2506, 39},
    {0xBF, 0x41, 0x00, 0x13, 2506, 39}, {0x01, 0x14, 0x00, 0x13, 2506, 39},
    {0x20, 0x15, 0x00, 0x13, 2506, 39}, {0xEF, 0x14, 0x00, 0x16, 2278, 40},
    {0xC2, 0x14, 0x00, 0x16, 2278, 40}, {0xBF, 0x41, 0x00, 0x16, 2278, 40},
    {0x01, 0x14, 0x00, 0x16, 2278, 40}, {0x1C, 0x14, 0x00, 0x16, 2278, 40},
    {0xEF, 0x14, 0x00, 0x18, 2298, 41}, {0xC2, 0x14, 0x00, 0x18, 2298, 41},
    {0xBF, 0x41, 0x00, 0x18, 2298, 41}, {0x01, 0x14, 0x00, 0x18, 2298, 41},
    {0xEF, 0x14, 0x00, 0x15, 2450, 42}, {0xC2, 0x14, 0x00, 0x15, 2450, 42},
    {0xBF, 0x41, 0x00, 0x15, 2450, 42}, {0x01, 0x14, 0x00, 0x15, 2450, 42},
    {0xBF, 0xC8, 0x00, 0x1A, 2366, 43},
}};

constexpr std::array<std::uint8_t, kIdentityRecords * kIdentityRecordSize> MakeIdentityTable() {
  std::array<std::uint8_t, kIdentityRecords * kIdentityRecordSize> table{};
  for (std::size_t n = 0; n < kIdentityRecords; ++n) {
    const IdentityEntry& e = kIdentityEntries[n];
    const std::size_t at = n * kIdentityRecordSize;
    table[at + 0] = e.maker;
    table[at + 1] = e.device;
    table[at + 2] = e.zero;
    table[at + 3] = e.code;
    table[at + 4] = static_cast<std::uint8_t>(e.length >> 8);
    table[at + 5] = static_cast<std::uint8_t>(e.length);
  }
  return table;
}

constexpr std::array<std::uint32_t, kIdentityRecords> MakeGroupTable() {
  std::array<std::uint32_t, kIdentityRecords> groups{};
  for (std::size_t n = 0; n < kIdentityRecords; ++n) groups[n] = kIdentityEntries[n].group;
  return groups;
}
}  // namespace detail

// The identity table: 101 records of 6 bytes back to back (4 identity bytes matched byte for
// byte, then the profile length, big-endian).
inline constexpr auto kIdentityTable = detail::MakeIdentityTable();
// One group number per identity record; it changes whenever the next record has a profile of
// its own.
inline constexpr auto kGroupTable = detail::MakeGroupTable();

constexpr std::uint16_t RecordLength(std::size_t record) {
  const std::size_t at = record * kIdentityRecordSize;
  return static_cast<std::uint16_t>((kIdentityTable[at + 4] << 8) | kIdentityTable[at + 5]);
}

// Offset of record n's profile in the store: the lengths of the records before each group
// change, summed.
constexpr std::size_t ProfileOffset(std::size_t record) {
  std::size_t offset = 0;
  for (std::size_t i = 1; i <= record; ++i) {
    if (kGroupTable[i] != kGroupTable[i - 1]) offset += RecordLength(i - 1);
  }
  return offset;
}

// The store ends where the last profile ends.
inline constexpr std::size_t kProfileStoreSize =
    ProfileOffset(kIdentityRecords - 1) + RecordLength(kIdentityRecords - 1);

// Chips whose names the banner of each group's profile carries; empty for profiles without a
// banner. Used by the store generator and by the diagnostic listing.
inline constexpr std::array<std::string_view, kProfileCount> kProfileChips{{
    "",
    "",
    "SST39VF020, SST39SF020",
    "AMIC A29002 (top boot)",
    "SST39VF040, SST39SF040",
    "AMIC A290021 (top boot)",
    "SST39SF020",
    "W39L020",
    "W39L020",
    "SST39VF040, SST39SF040",
    "MX29LV040B",
    "W29C040",
    "AMIC A29L004",
    "MX29LV040B",
    "W29C040",
    "AMIC A29L004",
    "AMIC A29L004",
    "PM39LV40",
    "W39L040P",
    "",
    "SST25LF040, PMC25LV040, MX25L4005, NX25B40",
    "SST25LF010, PMC25LV010, MX25L1005",
    "SST25LF040, PMC25LV040, MX25L4005",
    "SST25VF040, PM25LV040, MX25L4005, W25X40",
    "SST25VF040, PM25LV040, MX25L4005, W25X40",
    "SST25VF010, PM25LV010, MX25L1005",
    "SST25VF040, PM25LV040, MX25L4005, ST25VF040B, W25X40, NX25B40",
    "AM29LV008B, MX29LV008B, SST39LF080, MX29LV081",
    "SST39VF080, SST39LF080",
    "AM29LV008BB",
    "MX29LV008B",
    "SST39VF080, SST39LF080",
    "AM29LV008BB",
    "AM29LV008BB",
    "SST39VF080, SST39LF080",
    "SST25LF080, SST25VF080, MX25L8005",
    "SST25LF080, SST25VF080",
    "SST25VF016B, MX25L1605, NX25P16, SPS25FL016A",
    "SST25VF016B, MX25L1605, NX25P16, SPS25FL016A, STM25P16, EN25P16",
    "SST25VF016B, MX25L1605, NX25P16, SPS25FL016A, STM25P16",
    "SST25VF016B, MX25L1605, NX25P16, SPS25FL016A, EN25P16",
    "SST25VF016B, MX25L1605, NX25P16, SPS25FL016A",
    "SST25VF016B, MX25L1605, W25P16, SPS25FL016A",
    "",
}};

// Text that opens every banner of the generated store, before the chip names.
inline constexpr std::string_view kBannerPrefix = "FLASH PROFILE: ";
// First byte of a profile from record 2 on: the 8051 long jump (LJMP addr16).
inline constexpr std::uint8_t kLongJumpOpcode = 0x02;

}  // namespace zelkor::atapi
