/*
 * Loads the port I/O library from the system directory and wraps its exports. LoadedLibrary owns
 * the module and frees it on destruction. LibraryPorts holds function pointers resolved once from
 * that module at construction, so the object ports() returns is only usable while its
 * LoadedLibrary lives.
 */
#include "platform/windows/windows_port_library.h"

#include <windows.h>

#include <string>

namespace zelkor::platform {

namespace {

using ReadByteEntry = BYTE(WINAPI*)(WORD);
using WriteByteEntry = void(WINAPI*)(WORD, BYTE);
using ReadWordEntry = WORD(WINAPI*)(WORD);
using WriteWordEntry = void(WINAPI*)(WORD, WORD);
using LastStateEntry = LONG(WINAPI*)(char*);

// The cast through void* turns GetProcAddress's generic pointer into the typed entry; a missing
// export stays null.
template <typename Entry>
Entry Resolve(HMODULE module, const char* name) {
  return reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The four port entries; a missing one reads all ones and writes nothing.
class LibraryPorts final : public PortIo {
 public:
  explicit LibraryPorts(HMODULE module)
      : readByte_(Resolve<ReadByteEntry>(module, "Inport")),
        writeByte_(Resolve<WriteByteEntry>(module, "Outport")),
        readWord_(Resolve<ReadWordEntry>(module, "InportW")),
        writeWord_(Resolve<WriteWordEntry>(module, "OutportW")) {}

  // A half-resolved object still answers calls: it reads 0xFF or 0xFFFF and drops writes.
  bool ready() const override { return readByte_ && writeByte_ && readWord_ && writeWord_; }
  std::uint8_t inByte(std::uint16_t port) override { return readByte_ ? readByte_(port) : 0xFF; }
  void outByte(std::uint16_t port, std::uint8_t value) override {
    if (writeByte_) writeByte_(port, value);
  }
  std::uint16_t inWord(std::uint16_t port) override { return readWord_ ? readWord_(port) : 0xFFFF; }
  void outWord(std::uint16_t port, std::uint16_t value) override {
    if (writeWord_) writeWord_(port, value);
  }

 private:
  ReadByteEntry readByte_;
  WriteByteEntry writeByte_;
  ReadWordEntry readWord_;
  WriteWordEntry writeWord_;
};

class LoadedLibrary final : public LoadedPortLibrary {
 public:
  explicit LoadedLibrary(HMODULE module)
      : module_(module),
        lastState_(Resolve<LastStateEntry>(module, "GetLastState")),
        ports_(module) {}
  ~LoadedLibrary() override { ::FreeLibrary(module_); }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool hasExport(std::string_view name) const override {
    return ::GetProcAddress(module_, std::string(name).c_str()) != nullptr;
  }
  // -1 when the export is missing or there is no room for text; otherwise the export's own answer.
  std::int32_t lastState(std::span<char> text) override {
    if (!lastState_ || text.empty()) return -1;
    return lastState_(text.data());
  }
  PortIo& ports() override { return ports_; }

 private:
  HMODULE module_;
  LastStateEntry lastState_;
  LibraryPorts ports_;
};

}  // namespace

std::unique_ptr<LoadedPortLibrary> WindowsPortLibrary::load(std::string_view name) {
  char directory[MAX_PATH + 1] = {};
  const UINT length = ::GetSystemDirectoryA(directory, MAX_PATH);
  // A result above MAX_PATH is the size the path would need, so a directory that does not fit
  // gives no library rather than a cut path.
  if (length == 0 || length > MAX_PATH) return nullptr;
  std::string path(directory, length);
  // The separator is added only when the directory does not end in one already.
  if (path.back() != '\\') path += '\\';
  path += name;
  // No error box for a library that is missing or cannot be loaded on this system.
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = ::LoadLibraryA(path.c_str());
  ::SetErrorMode(previous);
  if (!module) return nullptr;
  return std::make_unique<LoadedLibrary>(module);
}

}  // namespace zelkor::platform
