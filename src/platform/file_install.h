#pragma once
// Whether the program writes the files of an outside component it carries (the port I/O library
// with its driver, the controller maker's kernel driver) into the system directory, or only
// uses what is installed there already.
//
// The program carries its own stand-in blocks of the right sizes unless the build was given the
// real files. A stand-in is harmless on the simulated machine, which models the files by their
// size, but on a real Windows system it would be a junk library in the system directory or a
// junk kernel service: there only real files are ever written.
#include <cstdint>

namespace zelkor::platform {

enum class FileInstall : std::uint8_t {
  // The system provides the facility itself (the Linux kernel's port access): nothing is
  // installed and no service is looked for.
  None,
  // The carried files are written where they are missing or wrong, and their service registered.
  CarriedFiles,
  // Nothing is written and no service created: the files and service already installed are used,
  // and without them the engine is simply not ready.
  InstalledOnly,
};

// `needsFiles`: the machine's facility comes as files (the seams' needsInstalledFiles);
// `realFiles`: the build carries the real files; `takesStandIns`: the machine models the files
// by their size alone (the seams' takesStandInFiles).
constexpr FileInstall DecideFileInstall(bool needsFiles, bool realFiles, bool takesStandIns) {
  if (!needsFiles) return FileInstall::None;
  if (realFiles || takesStandIns) return FileInstall::CarriedFiles;
  return FileInstall::InstalledOnly;
}

}  // namespace zelkor::platform
