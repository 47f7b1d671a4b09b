#pragma once
// The port I/O library through which the port-level engine reaches the IDE ports. On a Windows
// machine it is a user-mode library file with a kernel driver behind it, both of which the
// program installs into the system directory and registers as a driver service before loading
// the library by name. Where the port facility is the system's own (the Linux kernel's ioperm
// and iopl), nothing is installed: the "library" loads when the system grants port access.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/port_io.h"

namespace zelkor::platform {

// A loaded library; destroying it frees the library.
class LoadedPortLibrary {
 public:
  virtual ~LoadedPortLibrary() = default;
  // Whether the library exports an entry of that name ("Inport", "Outport", "InportW",
  // "OutportW", "GetLastState").
  virtual bool hasExport(std::string_view name) const = 0;
  // The library's state query: 0 when it is able to reach the hardware. It may write a text
  // into `text`.
  virtual std::int32_t lastState(std::span<char> text) = 0;
  // What the four port entries reach.
  virtual PortIo& ports() = 0;
};

class PortLibrary {
 public:
  virtual ~PortLibrary() = default;
  // True where the facility is made of files the program carries and writes into the system
  // directory (the library and its kernel driver, with the driver service); false where the
  // system provides the facility itself and nothing may be installed.
  virtual bool needsInstalledFiles() const = 0;
  // True only where the files are modelled by their size alone (the simulated machine), so the
  // program's own stand-in blocks may be written; a real system takes only the real files (see
  // platform/file_install.h).
  virtual bool takesStandInFiles() const { return false; }
  // Loads the library by its bare file name, as the system's library search finds it; null
  // when it is not found.
  virtual std::unique_ptr<LoadedPortLibrary> load(std::string_view name) = 0;
};

}  // namespace zelkor::platform
