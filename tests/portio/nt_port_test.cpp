// The port object: installing the library's files and the driver service on a Windows-model
// machine, loading and probing the library, the guarded port operations, and a Linux machine
// where nothing is installed.
#include "portio/nt_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_install.h"
#ifndef _WIN32
#include "platform/linux/linux_port_io.h"
#include "platform/linux/linux_port_library.h"
#include "platform/linux/linux_system_store.h"
#endif
#include "portio/port_access.h"
#include "portio/port_driver_files.h"
#include "sim/machine_file.h"
#include "sim/simulated_machine.h"
#include "tests/portio/machine_text.h"

namespace zelkor::portio {
namespace {

// The library's system path as the port object names it; tests turn it into a host file through
// the store's hostPath and compare it with the 65536-byte library block.
constexpr const char* kLibraryPath = "C:\\WINDOWS\\system32\\ntport.dll";
constexpr const char* kDriverPath = "C:\\WINDOWS\\system32\\drivers\\zntport.sys";

// Every machine file here gets the "nt-port-" prefix, so its file in TempDir does not clash with
// files from other suites whose tests have the same name.
std::unique_ptr<sim::SimulatedMachine> Machine(const std::string& text) {
  return MachineFromText("nt-port-", text);
}

// Constructing the port object does all the work: it installs files, registers the service and
// loads the library. Tests therefore inspect the machine right after this call.
TNtPort PortOn(sim::SimulatedMachine& machine) {
  return TNtPort(machine.store(), machine.systemFacts(), machine.portLibrary());
}

// Returns nullopt when the file cannot be opened, so a missing file is told apart from an empty
// one.
std::optional<std::vector<std::uint8_t>> Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// True only when the file was read and matches the block byte for byte with equal length; a
// missing file never matches.
bool Is(const std::optional<std::vector<std::uint8_t>>& bytes,
        std::span<const std::uint8_t> block) {
  return bytes && std::equal(bytes->begin(), bytes->end(), block.begin(), block.end());
}

// The install cases below depend on these sizes, because a file whose size matches is kept and any
// other is rewritten.
TEST(PortDriverFiles, TheBlocksHaveTheSizesThatMarkTheRightFiles) {
  EXPECT_EQ(PortLibraryBlock().size(), 65536u);
  EXPECT_EQ(PortDriverBlock().size(), 6080u);
}

// The sizes of the zero-filled files the machine starts with (nullopt means no file), and whether
// each file must end up as its block.
struct InstallCase {
  const char* name;
  std::optional<std::uint32_t> librarySize;  // a file of zeros the machine starts with
  std::optional<std::uint32_t> driverSize;
  bool libraryWritten;
  bool driverWritten;
};

class InstallOnNt : public ::testing::TestWithParam<InstallCase> {};

// The size alone tells the right file; the service is created and started only after a file
// was written.
TEST_P(InstallOnNt, KeepsFilesOfTheRightSizeAndRewritesTheOthers) {
  const InstallCase& c = GetParam();
  std::string text = "[os]\nfamily = \"nt\"\n";
  // Adds a store.file entry only when a size is given; the machine file then creates that many
  // zero bytes at the path.
  auto file = [&](const char* path, std::optional<std::uint32_t> size) {
    if (size) {
      text += "[[store.file]]\npath = '" + std::string(path) +
              "'\nsize = " + std::to_string(*size) + "\n";
    }
  };
  file(kLibraryPath, c.librarySize);
  file(kDriverPath, c.driverSize);
  auto machine = Machine(text);
  const TNtPort port = PortOn(*machine);
  // Ready in every case, because whether a file is kept or rewritten, the library loads
  // afterwards.
  EXPECT_TRUE(port.Ready());

  const auto library = Contents(machine->store().hostPath(kLibraryPath));
  const auto driver = Contents(machine->store().hostPath(kDriverPath));
  // Only size decides: a kept file must still be its original zeros, so content is never compared.
  // For example, "both_right_other_content" starts with zeros of sizes 65536 and 6080, and both
  // files stay zeros.
  if (c.libraryWritten) {
    EXPECT_TRUE(Is(library, PortLibraryBlock()));
  } else {
    EXPECT_EQ(library, std::vector<std::uint8_t>(65536, 0)) << "kept as it was";
  }
  if (c.driverWritten) {
    EXPECT_TRUE(Is(driver, PortDriverBlock()));
  } else {
    EXPECT_EQ(driver, std::vector<std::uint8_t>(6080, 0)) << "kept as it was";
  }

  // The service is created, and started, only if at least one file was written.
  const auto service = machine->store().findService("zntport");
  if (c.libraryWritten || c.driverWritten) {
    // The service is expected to be running after creation, so the port object also started it.
    platform::ServiceEntry expected{"zntport",
                                    "NTPort Library Driver",
                                    "System32\\Drivers\\zntport.sys",
                                    platform::ServiceStartType::OnDemand,
                                    0,
                                    platform::ServiceState::Running};
    EXPECT_EQ(service, expected);
  } else {
    EXPECT_FALSE(service) << "nothing was written, so no service was created";
  }
}

// "none" writes both files; a library of 65535 or 65537 bytes is rewritten while the 6080-byte
// driver is kept; a 6081-byte driver is rewritten alone; with both sizes right nothing is written.
INSTANTIATE_TEST_SUITE_P(
    Sizes, InstallOnNt,
    ::testing::Values(InstallCase{"none", std::nullopt, std::nullopt, true, true},
                      InstallCase{"library_one_short", 65535, 6080, true, false},
                      InstallCase{"library_one_long", 65537, 6080, true, false},
                      InstallCase{"driver_wrong", 65536, 6081, false, true},
                      InstallCase{"both_right_other_content", 65536, 6080, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileInstall, OnlyRealFilesOrAModelOfTheFilesAreEverWritten) {
  using platform::DecideFileInstall;
  using platform::FileInstall;
  // The three flags are passed to DecideFileInstall in this order.
  struct Case {
    bool needsFiles, realFiles, takesStandIns;
    FileInstall expected;
  };
  // When no files are needed the result is None whatever the other flags say. When files are
  // needed but neither realFiles nor takesStandIns holds, the result is InstalledOnly. When either
  // of them holds, the result is CarriedFiles.
  for (const Case& c :
       {Case{false, false, false, FileInstall::None}, Case{false, true, true, FileInstall::None},
        Case{true, false, false, FileInstall::InstalledOnly},
        Case{true, true, false, FileInstall::CarriedFiles},
        Case{true, false, true, FileInstall::CarriedFiles}}) {
    // The three flags are streamed so that a failing row can be identified.
    EXPECT_EQ(DecideFileInstall(c.needsFiles, c.realFiles, c.takesStandIns), c.expected)
        << c.needsFiles << c.realFiles << c.takesStandIns;
  }
}

// The simulated library seen as a real system sees it: the files are there or not, and the
// program's stand-ins are no substitute.
class RealSystemLibrary final : public platform::PortLibrary {
 public:
  // Keeps the wrapped library by pointer, so that library must outlive this wrapper.
  explicit RealSystemLibrary(platform::PortLibrary& inner) : inner_(&inner) {}
  // Claims that installed files are needed and that takesStandInFiles is false; in a build without
  // real files, DecideFileInstall then gives InstalledOnly.
  bool needsInstalledFiles() const override { return true; }
  bool takesStandInFiles() const override { return false; }
  // Loading passes straight through, so whether a load succeeds still depends on the simulated
  // machine.
  std::unique_ptr<platform::LoadedPortLibrary> load(std::string_view name) override {
    return inner_->load(name);
  }

 private:
  platform::PortLibrary* inner_;
};

// A build that carries only the stand-ins writes nothing on a real system: it uses the library
// installed there and starts its driver service, or stays not ready.
TEST(NtPort, WithoutTheRealFilesOnARealSystemOnlyWhatIsInstalledIsUsed) {
  // A build carrying real files would take the CarriedFiles path and write files, which this test
  // rules out.
  if (CarriesRealPortFiles(true)) GTEST_SKIP() << "this build carries the real files";
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed);
    std::string text = "[os]\nfamily = \"nt\"\n";
    if (installed) {
      // A zero-filled library of the right size counts as installed, because only size is checked.
      text += "[[store.file]]\npath = '" + std::string(kLibraryPath) + "'\nsize = 65536\n";
    }
    auto machine = Machine(text);
    platform::SystemStore& store = machine->store();
    if (installed) {
      // A stopped service with its own display name is created, so the test can tell that it was
      // reused and started rather than registered again.
      store.createService({"zntport", "Installed port driver", "System32\\Drivers\\zntport.sys",
                           platform::ServiceStartType::OnDemand, 0,
                           platform::ServiceState::Stopped});
    }
    RealSystemLibrary library(machine->portLibrary());
    const TNtPort port(store, machine->systemFacts(), library);

    // Ready exactly when the library was already there, since nothing is written to make it so.
    EXPECT_EQ(port.Ready(), installed);
    // The library is left as its zeros or stays absent, and no driver file or service key is ever
    // written on this path.
    EXPECT_EQ(Contents(store.hostPath(kLibraryPath)),
              installed ? std::optional(std::vector<std::uint8_t>(65536, 0)) : std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(store.hostPath(kDriverPath)));
    EXPECT_FALSE(store.keyExists("SYSTEM\\CurrentControlSet\\Services\\zntport"));
    const auto service = store.findService("zntport");
    if (installed) {
      ASSERT_TRUE(service);
      EXPECT_EQ(service->displayName, "Installed port driver") << "never registered anew";
      // The pre-existing stopped service has been started by the port object.
      EXPECT_EQ(service->state, platform::ServiceState::Running);
    } else {
      EXPECT_FALSE(service);
    }
  }
}

TEST(NtPort, WritesTheServiceKeyWhenMissing) {
  auto machine = Machine("");
  const TNtPort port = PortOn(*machine);
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\zntport";
  platform::SystemStore& store = machine->store();
  EXPECT_EQ(store.readValue(key, "Type"), platform::RegistryValue(std::uint32_t{1}));
  EXPECT_EQ(store.readValue(key, "Start"), platform::RegistryValue(std::uint32_t{2}));
  EXPECT_EQ(store.readValue(key, "ErrorControl"), platform::RegistryValue(std::uint32_t{1}));
  EXPECT_EQ(store.readValue(key, "DisplayName"),
            platform::RegistryValue(std::string("NTPort Library Driver")));
  EXPECT_EQ(
      store.readValue(key, "ImagePath"),
      platform::RegistryValue(std::string("\\??\\C:\\WINDOWS\\system32\\drivers\\zntport.sys")));
}

// A key that already exists with only Start = 4 is left alone: Start keeps 4 and no ImagePath is
// added.
TEST(NtPort, NeverRewritesAnExistingServiceKey) {
  auto machine = Machine(R"([[store.registry]]
key = 'SYSTEM\CurrentControlSet\Services\zntport'
name = "Start"
number = 4
)");
  const TNtPort port = PortOn(*machine);
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\zntport";
  EXPECT_EQ(machine->store().readValue(key, "Start"), platform::RegistryValue(std::uint32_t{4}));
  EXPECT_FALSE(machine->store().readValue(key, "ImagePath"));
  // Readiness comes from the files and the service, not from the key's contents.
  EXPECT_TRUE(port.Ready()) << "the files and the service do not depend on the key";
}

// On the 9x family the library block is written, but no driver file, service key or service is
// created.
TEST(NtPort, OnThe9xFamilyOnlyTheLibraryIsInstalled) {
  auto machine = Machine("[os]\nfamily = \"9x\"\n");
  const TNtPort port = PortOn(*machine);
  EXPECT_TRUE(port.Ready());
  EXPECT_TRUE(Is(Contents(machine->store().hostPath(kLibraryPath)), PortLibraryBlock()));
  EXPECT_FALSE(std::filesystem::exists(machine->store().hostPath(kDriverPath)));
  EXPECT_FALSE(machine->store().keyExists("SYSTEM\\CurrentControlSet\\Services\\zntport"));
  EXPECT_FALSE(machine->store().findService("zntport"));
}

// Records the system paths the port object turns into host files.
class PathRecordingStore final : public platform::SystemStore {
 public:
  // Every call is forwarded to the wrapped store; only hostPath also records its argument.
  explicit PathRecordingStore(platform::SystemStore& inner) : inner_(&inner) {}
  bool keyExists(std::string_view key) const override { return inner_->keyExists(key); }
  bool createKey(std::string_view key) override { return inner_->createKey(key); }
  std::optional<platform::RegistryValue> readValue(std::string_view key,
                                                   std::string_view name) const override {
    return inner_->readValue(key, name);
  }
  bool writeValue(std::string_view key, std::string_view name,
                  const platform::RegistryValue& value) override {
    return inner_->writeValue(key, name, value);
  }
  bool deleteValue(std::string_view key, std::string_view name) override {
    return inner_->deleteValue(key, name);
  }
  bool serviceManagerAvailable() const override { return inner_->serviceManagerAvailable(); }
  std::optional<platform::ServiceEntry> findService(std::string_view name) const override {
    return inner_->findService(name);
  }
  bool createService(const platform::ServiceEntry& entry) override {
    return inner_->createService(entry);
  }
  bool startService(std::string_view name) override { return inner_->startService(name); }
  bool stopService(std::string_view name) override { return inner_->stopService(name); }
  std::string systemDirectory() const override { return inner_->systemDirectory(); }
  std::string tempDirectory() const override { return inner_->tempDirectory(); }
  // hostPath is const, so paths is mutable so that it can be filled here. Each call appends,
  // duplicates included.
  std::filesystem::path hostPath(std::string_view systemPath) const override {
    paths.emplace_back(systemPath);
    return inner_->hostPath(systemPath);
  }
  mutable std::vector<std::string> paths;

 private:
  platform::SystemStore* inner_;
};

TEST(NtPort, ASystemDirectoryEndingInABackslashGivesNoDoubledBackslash) {
  // The system directory ends in a backslash. Every recorded path must equal one of the two
  // constants exactly, so a path joined with "\\\\" would fail.
  auto machine = Machine("[store]\nsystem_directory = 'C:\\WINDOWS\\system32\\'\n");
  PathRecordingStore store(machine->store());
  const TNtPort port(store, machine->systemFacts(), machine->portLibrary());
  EXPECT_TRUE(port.Ready());
  // Without this check, an empty record would pass the loop without testing anything.
  ASSERT_FALSE(store.paths.empty());
  for (const std::string& path : store.paths) {
    EXPECT_TRUE(path == kLibraryPath || path == kDriverPath) << path;
  }
  // ImagePath is built from the same joined driver path, so it must not contain a doubled
  // backslash either.
  EXPECT_EQ(machine->store().readValue("SYSTEM\\CurrentControlSet\\Services\\zntport", "ImagePath"),
            platform::RegistryValue(std::string("\\??\\") + kDriverPath));
}

TEST(NtPort, AFileThatCannotBeWrittenLeavesTheLibraryUnloaded) {
  // A folder where the library file belongs: no file can be created there.
  auto machine = Machine(R"([[store.file]]
path = 'C:\WINDOWS\system32\ntport.dll\in-the-way'
)");
  PathRecordingStore store(machine->store());
  const TNtPort port(store, machine->systemFacts(), machine->portLibrary());
  EXPECT_FALSE(port.Ready());
  // loads() counts load calls; zero means the port object gave up when the write failed, before
  // trying to load.
  EXPECT_EQ(machine->simPortLibrary().loads(), 0);
}

TEST(NtPort, TheDestructorFreesTheLibraryAndLeavesTheFiles) {
  auto machine = Machine("");
  {
    const TNtPort port = PortOn(*machine);
    // loaded() counts libraries currently loaded: one while the port object lives, zero once its
    // destructor has run.
    EXPECT_EQ(machine->simPortLibrary().loaded(), 1);
  }
  EXPECT_EQ(machine->simPortLibrary().loaded(), 0);
  // The destructor does not uninstall: the library file and the service remain.
  EXPECT_TRUE(std::filesystem::exists(machine->store().hostPath(kLibraryPath)));
  EXPECT_TRUE(machine->store().findService("zntport"));
}

// A drive on the primary channel whose task-file registers hold what is written to them.
constexpr const char* kDriveOnPrimary = R"(
[[drive]]
id = "primary"
ide_base = 0x1F0
)";

// A machine-text prefix that leaves the port object not ready; the drive entry is appended after
// it.
struct NotReadyCase {
  const char* name;
  const char* machine;
};

class NotReady : public ::testing::TestWithParam<NotReadyCase> {};

TEST_P(NotReady, ReadsGiveZeroAndNoPortIsTouched) {
  // The primary-channel drive is added so that any access that did reach the ports would be
  // visible.
  auto machine = Machine(std::string(GetParam().machine) + kDriveOnPrimary);
  TNtPort port = PortOn(*machine);
  EXPECT_FALSE(port.Ready());
  // The free port functions go through the registered object. It is reset to nullptr before port
  // goes out of scope, so no later test sees a pointer to a destroyed local.
  SetPortObject(&port);
  EXPECT_FALSE(PortReady());
  // Covers both channel bases, their registers, and the top of the port space; every read through
  // a not-ready object gives zero.
  for (std::uint16_t p : {0x1F0, 0x1F3, 0x1F7, 0x3F6, 0x170, 0x71, 0xFFFF}) {
    EXPECT_EQ(ReadPortByte(p), 0) << p;
    EXPECT_EQ(ReadPortWord(p), 0) << p;
  }
  WritePortByte(0x1F3, 0x5A);
  WritePortWord(0x1F0, 0x1234);
  SetPortObject(nullptr);
  // Straight on the port space, granted or not: the register never saw the write.
  platform::PortIo& ports = machine->simPorts();
  // In the no_port_access case the port space itself is not ready, so the direct check is skipped.
  if (ports.ready()) {
    EXPECT_NE(ports.inByte(0x1F3), 0x5A);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, NotReady,
    ::testing::Values(NotReadyCase{"state_not_zero", "[ports]\nlibrary_state = 3\n"},
                      NotReadyCase{"no_port_access", "[ports]\nready = false\n"},
                      NotReadyCase{"lacks_InportW", "[ports]\nlibrary_lacks = \"InportW\"\n"},
                      NotReadyCase{"lacks_GetLastState",
                                   "[ports]\nlibrary_lacks = \"GetLastState\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The free functions start with no registered object, which relies on other tests resetting it to
// nullptr.
TEST(PortAccess, ReachesThePortsOnlyThroughAReadyObject) {
  auto machine = Machine(kDriveOnPrimary);
  EXPECT_FALSE(PortReady()) << "no object registered";
  EXPECT_EQ(ReadPortByte(0x1F7), 0);
  WritePortByte(0x1F3, 0x5A);
  // The write without an object never reached the register.
  EXPECT_NE(machine->simPorts().inByte(0x1F3), 0x5A);

  TNtPort port = PortOn(*machine);
  SetPortObject(&port);
  EXPECT_TRUE(PortReady());
  WritePortByte(0x1F3, 0x5A);
  // A write and a read-back now go through the registered object to the drive's register.
  EXPECT_EQ(ReadPortByte(0x1F3), 0x5A);
  EXPECT_EQ(machine->simPorts().inByte(0x1F3), 0x5A);
  // An undecoded port reads all ones, unlike the zero a missing or not-ready object gives; this
  // shows the read really reached the port space.
  EXPECT_EQ(ReadPortByte(0x1234), 0xFF) << "nothing decodes that port";
  EXPECT_EQ(ReadPortWord(0x1234), 0xFFFF);
  SetPortObject(nullptr);
}

TEST(NtPort, RewritesALibraryFileOfTheWrongSizeFromTheMachineFile) {
  // The machine's own fault: it starts with a library file one byte short.
  auto machine = Machine(R"([[store.file]]
path = 'C:\WINDOWS\system32\ntport.dll'
size = 65535
)");
  // The one-byte-short library is on disk before the port object exists.
  EXPECT_EQ(std::filesystem::file_size(machine->store().hostPath(kLibraryPath)), 65535u);
  const TNtPort port = PortOn(*machine);
  EXPECT_TRUE(port.Ready());
  // FileSizeOf sees the rewritten 65536-byte file, and reports 0 for a file that does not exist.
  EXPECT_EQ(port.FileSizeOf(kLibraryPath), 65536u);
  EXPECT_EQ(port.FileSizeOf("C:\\WINDOWS\\system32\\missing.dll"), 0u);
}

TEST(PortLibraryMachineFile, RejectsAnExportTheLibraryDoesNotHave) {
  // library_lacks takes only names of exports the library has; "Import" is not one, so loading the
  // machine file throws MachineFileError.
  EXPECT_THROW(Machine("[ports]\nlibrary_lacks = \"Import\"\n"), sim::MachineFileError);
}

#ifndef _WIN32
// On Linux the kernel's own port access stands in for the library: nothing is installed, and
// the object is ready exactly when the process was granted the ports.
TEST(NtPortOnLinux, WritesNoFileAndIsReadyExactlyWithPortAccess) {
  // Uses the real Linux store, port I/O and library under a fresh temporary root. The root is
  // emptied first, so files from an earlier run cannot count as written.
  const auto root = std::filesystem::path(::testing::TempDir()) / "nt-port-linux";
  std::filesystem::remove_all(root);
  const auto state = root / "state";
  const auto data = root / "system";
  const auto autostart = root / "autostart";
  for (const auto& folder : {state, data, autostart}) std::filesystem::create_directories(folder);
  // All the store's state, system data and autostart folders lie under root, so anything the port
  // object wrote would show up there.
  platform::LinuxSystemStore store(state, data, platform::AutostartPlace{autostart, {}, {}});
  platform::LinuxPortIo ports;
  platform::LinuxPortLibrary library(ports);
  // The facts report WinNT so that the port object takes the NT install path; the other answers
  // are fixed values.
  struct NtFacts final : platform::SystemFacts {
    platform::OsFamily family() const override { return platform::OsFamily::WinNT; }
    std::optional<bool> queryWow64() const override { return false; }
    platform::AdministratorsMembership administratorsMembership() const override { return {}; }
    platform::PrivilegeStep enableShutdownPrivilege() override {
      return platform::PrivilegeStep::Enabled;
    }
    bool performRestart() override { return false; }
  } facts;

  const TNtPort port(store, facts, library);
  // Readiness follows only whether this process was granted port access.
  EXPECT_EQ(port.Ready(), ports.ready());
  std::vector<std::filesystem::path> written;
  // Collects every regular file under root; directories created above do not count.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) written.push_back(entry.path());
  }
  // The failure message is evaluated only when the expectation fails, so front() is called only on
  // a non-empty vector.
  EXPECT_TRUE(written.empty()) << written.front();
  EXPECT_FALSE(store.keyExists("SYSTEM\\CurrentControlSet\\Services\\zntport"));
  std::filesystem::remove_all(root);
}
#endif

}  // namespace
}  // namespace zelkor::portio
