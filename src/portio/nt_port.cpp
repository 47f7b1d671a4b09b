#include "portio/nt_port.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/file_install.h"
#include "portio/port_driver_files.h"

namespace zelkor::portio {

namespace {

// The system directory is read into a buffer of this many characters.
constexpr std::size_t kDirectoryLimit = 256;

}  // namespace

std::string JoinSystemPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '\\') return directory + name;
  return directory + "\\" + name;
}

TNtPort::TNtPort(platform::SystemStore& store, const platform::SystemFacts& facts,
                 platform::PortLibrary& portLibrary)
    : store_(&store), facts_(&facts), portLibrary_(&portLibrary) {
  if (!InstallPortDriver()) return;
  // By the bare name: the search finds the copy in the system directory.
  library = portLibrary_->load(kLibraryName);
  if (!library) return;
  platform::PortIo& ports = library->ports();
  auto resolve = [&](const char* name) { return library->hasExport(name) ? &ports : nullptr; };
  readByte = resolve("Inport");
  writeByte = resolve("Outport");
  readWord = resolve("InportW");
  writeWord = resolve("OutportW");
  getLastState = library->hasExport("GetLastState") ? library.get() : nullptr;
  if (!readByte || !writeByte || !readWord || !writeWord || !getLastState) return;
  // One read through the library, then its own verdict on whether it reached the hardware.
  (void)InportW(kProbePort);
  std::array<char, 256> text{};
  ready = getLastState->lastState(text) == 0;
}

TNtPort::~TNtPort() = default;

bool TNtPort::IsWinNtFamily() const {
  return facts_->family() == platform::OsFamily::WinNT;
}

std::string TNtPort::SystemDirectory() const {
  std::string directory = store_->systemDirectory();
  if (directory.size() >= kDirectoryLimit) return {};
  return directory;
}

std::uint32_t TNtPort::FileSizeOf(const std::string& path) const {
  const std::filesystem::path host = store_->hostPath(path);
  std::error_code error;
  if (!std::filesystem::is_regular_file(host, error)) return 0;
  if (!std::ifstream(host, std::ios::binary).is_open()) return 0;
  const std::uintmax_t size = std::filesystem::file_size(host, error);
  if (error) return 0;
  return std::uint32_t(size & 0xFFFFFFFFu);
}

bool TNtPort::PlaceFile(const std::string& path, std::span<const std::uint8_t> block,
                        bool& written) {
  // The size is the test of the right file: any content of exactly that size is kept.
  if (FileSizeOf(path) == block.size()) return true;
  const std::filesystem::path host = store_->hostPath(path);
  {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
  }
  written = true;
  std::error_code error;
  return std::filesystem::is_regular_file(host, error);
}

bool TNtPort::InstallPortDriver() {
  const bool nt = IsWinNtFamily();
  switch (platform::DecideFileInstall(portLibrary_->needsInstalledFiles(), CarriesRealPortFiles(nt),
                                      portLibrary_->takesStandInFiles())) {
    case platform::FileInstall::None:
      // A port facility of the system's own has nothing to install, and nothing may be written.
      return true;
    case platform::FileInstall::InstalledOnly:
      // Only real files may land on a real system: use what is installed, starting its driver
      // service if there is one; without the library the load below fails and the object stays
      // not ready.
      if (nt) (void)StartPortDriverService();
      return true;
    case platform::FileInstall::CarriedFiles:
      break;
  }
  if (nt && !store_->keyExists(kServiceKey)) {
    // An existing key is the administrator's business: it is never rewritten.
    const std::string directory = SystemDirectory();
    const std::string imagePath =
        directory.empty() ? std::string()
                          : "\\??\\" + JoinSystemPath(directory, "drivers\\zntport.sys");
    store_->createKey(kServiceKey);
    store_->writeValue(kServiceKey, "Type", std::uint32_t{1});
    store_->writeValue(kServiceKey, "Start", std::uint32_t{2});
    store_->writeValue(kServiceKey, "ErrorControl", std::uint32_t{1});
    store_->writeValue(kServiceKey, "DisplayName", std::string(kServiceDisplayName));
    store_->writeValue(kServiceKey, "ImagePath", imagePath);
  }
  const std::string directory = SystemDirectory();
  bool written = false;
  if (!PlaceFile(JoinSystemPath(directory, kLibraryName), PortLibraryBlock(), written)) {
    return false;
  }
  if (nt) {
    if (!PlaceFile(JoinSystemPath(directory, std::string("drivers\\") + kDriverName),
                   PortDriverBlock(), written)) {
      return false;
    }
    if (written) {
      // Their outcome shows only in the library's probe.
      (void)CreatePortDriverService();
      (void)StartPortDriverService();
    }
  }
  return true;
}

bool TNtPort::CreatePortDriverService() {
  if (!store_->serviceManagerAvailable()) return false;
  platform::ServiceEntry entry;
  entry.name = kServiceName;
  entry.displayName = kServiceDisplayName;
  entry.binaryPath = "System32\\Drivers\\zntport.sys";
  entry.startType = platform::ServiceStartType::OnDemand;
  entry.errorControl = 0;
  // False also when the service exists already.
  return store_->createService(entry);
}

bool TNtPort::StartPortDriverService() {
  if (!store_->serviceManagerAvailable()) return false;
  if (!store_->findService(kServiceName)) return false;
  (void)store_->startService(kServiceName);
  return true;
}

}  // namespace zelkor::portio
