#pragma once
// Writing a tool's output so that it appears only when complete: a temporary file in the target's
// own folder, flushed to disk and renamed over the name. On failure nothing is left behind.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>

namespace zelkor::tools {

struct FileRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes `bytes` to `path` with the permission bits `mode` (none: 0666 less the umask, an
// ordinary file of its user); FileRefusal naming the file and the system's reason when any step
// fails.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::optional<std::filesystem::perms> mode = std::nullopt);

}  // namespace zelkor::tools
