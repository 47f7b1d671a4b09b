#pragma once
// Reading the input and writing the stamped copy. The copy appears under its name only when it
// is complete: it is written to a temporary file beside it, flushed to disk and renamed.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace zelkor::stamp {

// The whole file; StampRefusal when it cannot be read.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);

// Writes `bytes` to `path` atomically with the permission bits `mode` (so an executable stays
// executable). StampRefusal on failure, with nothing left behind.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::filesystem::perms mode);

}  // namespace zelkor::stamp
