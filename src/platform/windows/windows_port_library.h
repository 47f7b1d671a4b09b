#pragma once
// The port I/O library of a Windows machine: a user-mode library file in the system directory
// (with its kernel driver behind it), loaded at run time from there and reached through its
// exports. The exports are taken to use the system's calling convention (__stdcall):
// Inport(port) -> byte, Outport(port, byte), InportW(port) -> word, OutportW(port, word),
// GetLastState(text) -> 0 when the library reaches the hardware.
#include "platform/port_library.h"

namespace zelkor::platform {

class WindowsPortLibrary final : public PortLibrary {
 public:
  // The library comes as files; the program installs them only from a build that carries the
  // real ones (platform/file_install.h).
  bool needsInstalledFiles() const override { return true; }
  // Loads `name` from the system directory only, never from the program's or the current
  // folder; null when it is not there or does not load.
  std::unique_ptr<LoadedPortLibrary> load(std::string_view name) override;
};

}  // namespace zelkor::platform
