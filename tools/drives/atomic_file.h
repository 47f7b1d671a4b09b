#pragma once
// Writing a backup so that it appears only when complete: a temporary file in the target's own
// folder, flushed to disk and renamed over the name. On failure nothing is left behind.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>

namespace zelkor::drives {

struct FileRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes `bytes` to `path` (mode 0666 less the umask); FileRefusal naming the file and the
// system's reason when any step fails.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace zelkor::drives
