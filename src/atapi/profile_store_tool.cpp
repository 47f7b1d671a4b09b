// Build step that writes the profile store as a C++ source file.
//   profile_store_tool generate OUT.cpp       a store made from the identity table: each profile
//                                             of its exact length, from record 2 on opening with
//                                             an 8051 long jump over a banner naming its chips
//   profile_store_tool embed STORE OUT.cpp    a real store file, checked for the expected size
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "atapi/flash_profile_table.h"

namespace {

using zelkor::atapi::kGroupTable;
using zelkor::atapi::kIdentityRecords;
using zelkor::atapi::kProfileStoreSize;

std::vector<std::uint8_t> GenerateStore() {
  std::vector<std::uint8_t> store(kProfileStoreSize);
  for (std::size_t record = 0; record < kIdentityRecords; ++record) {
    // Only the first record of a group owns bytes in the store.
    if (record > 0 && kGroupTable[record] == kGroupTable[record - 1]) continue;
    const std::uint32_t group = kGroupTable[record];
    const std::size_t offset = zelkor::atapi::ProfileOffset(record);
    const std::size_t length = zelkor::atapi::RecordLength(record);
    // Filler that differs from profile to profile, so a mix-up shows.
    std::uint32_t state = 0x9E3779B9u ^ (group * 0x85EBCA6Bu);
    for (std::size_t i = 0; i < length; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      store[offset + i] = static_cast<std::uint8_t>(state >> 24);
    }
    if (record < 2) continue;
    std::string banner;
    if (!zelkor::atapi::kProfileChips[group].empty()) {
      banner = std::string(zelkor::atapi::kBannerPrefix) +
               std::string(zelkor::atapi::kProfileChips[group]);
      banner.push_back('\0');
    }
    // LJMP to the code after the banner.
    const std::size_t entry = 3 + banner.size();
    store[offset + 0] = zelkor::atapi::kLongJumpOpcode;
    store[offset + 1] = static_cast<std::uint8_t>(entry >> 8);
    store[offset + 2] = static_cast<std::uint8_t>(entry);
    for (std::size_t i = 0; i < banner.size(); ++i) {
      store[offset + 3 + i] = static_cast<std::uint8_t>(banner[i]);
    }
  }
  return store;
}

bool WriteSource(const std::vector<std::uint8_t>& store, bool generated, const char* path) {
  std::ofstream out(path, std::ios::binary);
  out << "// Written by profile_store_tool; do not edit.\n"
      << "#include \"atapi/profile_store.h\"\n\n"
      << "namespace zelkor::atapi {\nnamespace {\n"
      << "const std::uint8_t kStore[" << store.size() << "] = {";
  for (std::size_t i = 0; i < store.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02X,", store[i]);
    out << hex;
  }
  out << "\n};\n}  // namespace\n\n"
      << "std::span<const std::uint8_t> ProfileStore() { return kStore; }\n"
      << "bool ProfileStoreGenerated() { return " << (generated ? "true" : "false") << "; }\n\n"
      << "}  // namespace zelkor::atapi\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 3) {
    return WriteSource(GenerateStore(), true, argv[2]) ? 0 : 1;
  }
  if (mode == "embed" && argc == 4) {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::cerr << "profile_store_tool: cannot read " << argv[2] << "\n";
      return 1;
    }
    std::vector<std::uint8_t> store((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (store.size() != kProfileStoreSize) {
      std::cerr << "profile_store_tool: " << argv[2] << " holds " << store.size()
                << " bytes; the identity table needs " << kProfileStoreSize << "\n";
      return 1;
    }
    return WriteSource(store, false, argv[3]) ? 0 : 1;
  }
  std::cerr << "usage: profile_store_tool generate OUT.cpp | embed STORE OUT.cpp\n";
  return 2;
}
