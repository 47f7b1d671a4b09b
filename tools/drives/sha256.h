#pragma once
// SHA-256 (FIPS 180-4), so that a backup's checksum can be compared with `sha256sum FILE`.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zelkor::drives {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::span<const std::uint8_t> bytes);
// Lower-case hexadecimal, as sha256sum prints it.
std::string HexDigest(const Sha256Digest& digest);

}  // namespace zelkor::drives
