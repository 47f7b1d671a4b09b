// The port library of a Windows machine: loaded from the system directory and nowhere else, its
// exports looked up by name; and the port object on this machine, whose build carries only the
// stand-in files: it writes nothing, finds no library and stays not ready.
#include "platform/windows/windows_port_library.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "platform/system_facts.h"
#include "platform/system_store.h"
#include "portio/nt_port.h"
#include "portio/port_driver_files.h"

namespace zelkor::platform {
namespace {

TEST(WindowsPortLibrary, LoadsFromTheSystemDirectoryOnly) {
  WindowsPortLibrary libraries;
  EXPECT_TRUE(libraries.needsInstalledFiles());
  EXPECT_FALSE(libraries.takesStandInFiles());
  EXPECT_FALSE(libraries.load("ntport.dll")) << "no port library is installed here";

  // A library of the system directory loads; its exports are found by name, and without the
  // port entries its ports are not ready and its state query reports a failure.
  auto loaded = libraries.load("version.dll");
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->hasExport("GetFileVersionInfoA"));
  EXPECT_FALSE(loaded->hasExport("Inport"));
  EXPECT_FALSE(loaded->ports().ready());
  std::array<char, 256> text{};
  EXPECT_NE(loaded->lastState(text), 0);

  // The same library beside the program is not taken.
  const auto system = std::filesystem::path("C:\\windows\\system32\\version.dll");
  const auto beside = std::filesystem::current_path() / "zelkor-port-probe.dll";
  std::filesystem::copy_file(system, beside, std::filesystem::copy_options::overwrite_existing);
  EXPECT_FALSE(libraries.load("zelkor-port-probe.dll"));
  std::filesystem::remove(beside);
}

// A store that may be asked but never written to.
class ReadOnlyStore final : public SystemStore {
 public:
  int writes = 0;
  bool keyExists(std::string_view) const override { return false; }
  bool createKey(std::string_view) override { return ++writes, false; }
  std::optional<RegistryValue> readValue(std::string_view, std::string_view) const override {
    return std::nullopt;
  }
  bool writeValue(std::string_view, std::string_view, const RegistryValue&) override {
    return ++writes, false;
  }
  bool deleteValue(std::string_view, std::string_view) override { return ++writes, false; }
  bool serviceManagerAvailable() const override { return true; }
  std::optional<ServiceEntry> findService(std::string_view) const override { return std::nullopt; }
  bool createService(const ServiceEntry&) override { return ++writes, false; }
  bool startService(std::string_view) override { return ++writes, false; }
  bool stopService(std::string_view) override { return ++writes, false; }
  std::string systemDirectory() const override { return "C:\\windows\\system32"; }
  std::string tempDirectory() const override { return "C:\\windows\\temp"; }
  std::filesystem::path hostPath(std::string_view path) const override {
    return std::filesystem::path(std::string(path));
  }
};

class NtFacts final : public SystemFacts {
 public:
  OsFamily family() const override { return OsFamily::WinNT; }
  std::optional<bool> queryWow64() const override { return false; }
  AdministratorsMembership administratorsMembership() const override { return {}; }
  PrivilegeStep enableShutdownPrivilege() override { return PrivilegeStep::Enabled; }
  bool performRestart() override { return false; }
};

TEST(WindowsPortLibrary, TheStandInFilesNeverReachTheSystem) {
  if (portio::CarriesRealPortFiles(true)) GTEST_SKIP() << "this build carries the real files";
  ReadOnlyStore store;
  NtFacts facts;
  WindowsPortLibrary libraries;
  const portio::TNtPort port(store, facts, libraries);
  EXPECT_FALSE(port.Ready());
  EXPECT_EQ(store.writes, 0);
  EXPECT_FALSE(std::filesystem::exists("C:\\windows\\system32\\ntport.dll"));
  EXPECT_FALSE(std::filesystem::exists("C:\\windows\\system32\\drivers\\zntport.sys"));
}

}  // namespace
}  // namespace zelkor::platform
