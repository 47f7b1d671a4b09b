#pragma once
// The two files of the controller maker's kernel driver that the program carries and installs:
// the NT-family driver and the 9x-family virtual device driver. The blocks are this program's
// own stand-ins of the right sizes unless the build was given real files.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zelkor::kdriver {

inline constexpr std::size_t kNtDriverFileSize = 17536;
inline constexpr std::size_t kVxdDriverFileSize = 23692;

std::span<const std::uint8_t> NtDriverBlock();
std::span<const std::uint8_t> VxdDriverBlock();

// Whether the build was given the real driver file of that family rather than carrying the
// stand-in. A fact of the build; see platform/file_install.h for what depends on it.
bool CarriesRealDriverFile(bool ntFamily);

}  // namespace zelkor::kdriver
