#pragma once
// A registry hive kept in a small text file: one line per key ("[path]") and per value
// ("d name=number" or "s name=text"), with backslash escapes for line breaks, so the file stays
// readable and diffable. Used by the Linux machine and by a simulated machine with a sandbox.
#include <filesystem>

#include "platform/registry_tree.h"

namespace zelkor::platform {

// Adds the file's keys and values to `tree`; a missing file adds nothing.
void LoadRegistryFile(const std::filesystem::path& file, RegistryTree& tree);

// Writes beside and renames, so that a crash never leaves half a registry. False on failure.
bool SaveRegistryFile(const RegistryTree& tree, const std::filesystem::path& file);

}  // namespace zelkor::platform
