#pragma once
// Loading a machine file (TOML) into a MachineConfig.
#include <filesystem>

#include "sim/machine_config.h"
#include "sim/machine_file_reader.h"

namespace zelkor::sim {

// Throws MachineFileError naming the file, the line and the key for anything it cannot accept.
MachineConfig LoadMachineFile(const std::filesystem::path& file);

}  // namespace zelkor::sim
