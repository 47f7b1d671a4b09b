#pragma once
// zelkor-drives --dump: one drive's whole flash, read with its engine's read operations, into a
// file that appears only when complete, with its size and SHA-256 reported. The file is an
// image `zelkor FILE` takes, so the backup is also the way back.
#include <filesystem>
#include <iosfwd>

#include "engine_drives.h"

namespace zelkor::drives {

// Reads drive `index` of `drives` into `file`. Progress and refusals go to `errors`, the
// result (size, checksum) to `out`. Returns the exit status: 0, or 1 for a refusal (no such
// drive, a flash that cannot be read, a file that cannot be written), with nothing written.
int DumpFlash(EngineDrives& drives, int index, const std::filesystem::path& file, std::ostream& out,
              std::ostream& errors);

}  // namespace zelkor::drives
