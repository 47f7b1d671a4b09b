#pragma once
// Byte and word access to the IDE controller's I/O ports for the port-level engine, through the
// machine's port I/O library. Where the library comes as files (a user-mode library and its
// kernel driver), the object first installs them into the system directory and, on the NT
// family, registers and starts the driver service; then it loads the library, resolves its
// five entries by name and probes it once. The outcome is one ready flag, decided here and
// never changed. The engine reaches the ports through the guarded operations of port_access.h.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/port_io.h"
#include "platform/port_library.h"
#include "platform/system_facts.h"
#include "platform/system_store.h"

namespace zelkor::portio {

class TNtPort {
 public:
  static constexpr const char* kLibraryName = "ntport.dll";
  static constexpr const char* kDriverName = "zntport.sys";
  static constexpr const char* kServiceName = "zntport";
  static constexpr const char* kServiceDisplayName = "NTPort Library Driver";
  static constexpr const char* kServiceKey = "\\SYSTEM\\CurrentControlSet\\Services\\zntport";
  // The port the probe reads: any port does, the library only has to answer.
  static constexpr std::uint16_t kProbePort = 0x71;

  // Never throws for a missing library or a refused install: the outcome is `Ready`.
  TNtPort(platform::SystemStore& store, const platform::SystemFacts& facts,
          platform::PortLibrary& portLibrary);
  // Frees the library; the files and the driver service stay installed.
  ~TNtPort();
  TNtPort(const TNtPort&) = delete;
  TNtPort& operator=(const TNtPort&) = delete;

  bool Ready() const { return ready; }

  // True when the library file (and on the NT family the driver file) is in place.
  bool InstallPortDriver();
  bool CreatePortDriverService();
  bool StartPortDriverService();
  bool IsWinNtFamily() const;
  // Size in bytes (low 32 bits) of the file at a system path; 0 when it cannot be read.
  std::uint32_t FileSizeOf(const std::string& path) const;

  // The library's entries, unguarded: only for a ready object.
  std::uint8_t Inport(std::uint16_t port) { return readByte->inByte(port); }
  void Outport(std::uint16_t port, std::uint8_t value) { writeByte->outByte(port, value); }
  std::uint16_t InportW(std::uint16_t port) { return readWord->inWord(port); }
  void OutportW(std::uint16_t port, std::uint16_t value) { writeWord->outWord(port, value); }

 private:
  // The system directory as a 256-character buffer receives it: "" when it does not fit.
  std::string SystemDirectory() const;
  // Keeps the file at `path` when it has the block's size, else writes the block there.
  // False when the file is missing afterwards; `written` is set when it was written.
  bool PlaceFile(const std::string& path, std::span<const std::uint8_t> block, bool& written);

  platform::SystemStore* store_;
  const platform::SystemFacts* facts_;
  platform::PortLibrary* portLibrary_;

  // The loaded library and its resolved entries (null when missing).
  std::unique_ptr<platform::LoadedPortLibrary> library;
  platform::LoadedPortLibrary* getLastState = nullptr;
  bool ready = false;
  platform::PortIo* writeWord = nullptr;
  platform::PortIo* readWord = nullptr;
  platform::PortIo* writeByte = nullptr;
  platform::PortIo* readByte = nullptr;
};

// `directory` + "\" + `name`, without doubling a backslash that ends `directory`.
std::string JoinSystemPath(const std::string& directory, const std::string& name);

}  // namespace zelkor::portio
