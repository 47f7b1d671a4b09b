#pragma once
// The two files of the port I/O library that the program carries and installs into the system
// directory of a machine whose port facility needs them: the user-mode library and its kernel
// driver. Their sizes are also how an installed file is recognised as the right one. The blocks
// are this program's own stand-ins of those sizes unless the build was given real files.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zelkor::portio {

inline constexpr std::size_t kPortLibraryFileSize = 65536;
inline constexpr std::size_t kPortDriverFileSize = 6080;

std::span<const std::uint8_t> PortLibraryBlock();
std::span<const std::uint8_t> PortDriverBlock();

// Whether the build was given the real files that a machine of that family needs (on the NT
// family the library and its driver, on the 9x family the library alone), rather than carrying
// the stand-ins. A fact of the build; see platform/file_install.h for what depends on it.
bool CarriesRealPortFiles(bool ntFamily);

}  // namespace zelkor::portio
