// zelkor-drives --dump: each engine copies the drive its list numbers N, byte for byte, and sends
// nothing that erases, programs or loads the drive's buffer; the file appears whole or not at
// all; the checksum is SHA-256 as sha256sum computes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "engine_drives.h"
#include "flash_dump.h"
#include "kdriver/driver_requests.h"
#include "sha256.h"
#include "sim/simulated_machine.h"
#include "tests/atapi/atapi_test_support.h"
#include "tests/support/own_temp_folder.h"
#include "tests/support/program_run.h"

namespace zelkor::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode. A file that does not exist yields an empty vector, so a
// comparison with the expected firmware fails instead of throwing.
std::vector<std::uint8_t> FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the full expression, so the bytes are on disk
// before the next statement reads them.
void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads in text mode. It is used only to copy the machine description into a second file with
// extra lines appended.
std::string FileText(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted because directory_iterator order is unspecified, so two listings compare equal exactly
// when the names match. Only the top level is listed, so an entry created inside a-folder would
// not show up.
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The four vectors cover an empty message, one block, the 56-byte case that spills its padding
// into a second block, and a million bytes. The last one is 15625 full 64-byte blocks plus one
// padding block.
TEST(Sha256, KnownVectors) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the block, a second one follows.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.message.data());
    // On failure only the message length is streamed, so the million-byte case does not print its
    // text.
    EXPECT_EQ(drives::HexDigest(drives::Sha256({bytes, c.message.size()})), c.digest)
        << c.message.size() << " bytes";
  }
}

// What the engines send to the machine, seen from outside them: the kernel driver's request
// codes and the bytes stored into the drives' serial-flash window at position 0 (where every
// serial command's opcode goes).
class WatchedMachine final : public platform::Platform {
 public:
  // library_ and driver_ keep only a pointer to this object. The simulated machine must outlive
  // the WatchedMachine, because every call is forwarded to it through machine_.
  explicit WatchedMachine(sim::SimulatedMachine& machine)
      : machine_(&machine), library_(*this), driver_(*this) {}

  // Every service except the port library and the kernel driver goes straight to the simulated
  // machine. An engine that writes through portIo() directly is therefore not recorded; only ports
  // obtained from a loaded library are watched.
  platform::Clock& clock() override { return machine_->clock(); }
  platform::SystemFacts& systemFacts() override { return machine_->systemFacts(); }
  platform::PowerSource& power() override { return machine_->power(); }
  platform::SystemStore& store() override { return machine_->store(); }
  platform::OpticalDrives& opticalDrives() override { return machine_->opticalDrives(); }
  platform::AspiLayer* aspi() override { return machine_->aspi(); }
  platform::PortIo& portIo() override { return machine_->portIo(); }
  platform::PortLibrary& portLibrary() override { return library_; }
  platform::DeviceManager& deviceManager() override { return machine_->deviceManager(); }
  platform::KernelDriverAccess& kernelDriver() override { return driver_; }

  // Each code passed to any channel opened through kernelDriver(), in call order, whether or not
  // the request succeeded.
  std::vector<std::uint32_t> requests;
  // The data byte latched at the moment the store command 0x01 reaches +7 while the address is
  // 0x8800. Stores to other positions are not recorded.
  std::vector<std::uint8_t> windowOpcodes;

 private:
  // Window layout A: the controller address (0x8800 + position) in +5/+4, the byte in +3, the
  // store command 0x01 in +7.
  class WatchedPorts final : public platform::PortIo {
   public:
    WatchedPorts(platform::PortIo& inner, WatchedMachine& owner) : inner_(&inner), owner_(&owner) {}
    bool ready() const override { return inner_->ready(); }
    std::uint8_t inByte(std::uint16_t port) override { return inner_->inByte(port); }
    std::uint16_t inWord(std::uint16_t port) override { return inner_->inWord(port); }
    void outWord(std::uint16_t port, std::uint16_t value) override { inner_->outWord(port, value); }
    // The low three bits of the port pick the register, so any base aligned to 8 works. For
    // example, 0x88 to +5, 0x00 to +4, a byte to +3 and then 0x01 to +7 records that byte.
    void outByte(std::uint16_t port, std::uint8_t value) override {
      switch (port & 7) {
        case 3:
          data_ = value;
          break;
        case 4:
          // Replaces only the low address byte and keeps the high byte from an earlier write, so
          // the two halves may arrive in either order.
          address_ = std::uint16_t((address_ & 0xFF00) | value);
          break;
        case 5:
          address_ = std::uint16_t((address_ & 0x00FF) | value << 8);
          break;
        case 7:
          if (value == 0x01 && address_ == 0x8800) owner_->windowOpcodes.push_back(data_);
          break;
      }
      // Every write is still passed on, after it is recorded, so the simulated drive behaves
      // exactly as it would without the watcher.
      inner_->outByte(port, value);
    }

   private:
    platform::PortIo* inner_;
    WatchedMachine* owner_;
    std::uint8_t data_ = 0;
    std::uint16_t address_ = 0;
  };
  class WatchedLibrary final : public platform::PortLibrary {
   public:
    explicit WatchedLibrary(WatchedMachine& owner) : owner_(&owner) {}
    bool needsInstalledFiles() const override {
      return owner_->machine_->portLibrary().needsInstalledFiles();
    }
    bool takesStandInFiles() const override {
      return owner_->machine_->portLibrary().takesStandInFiles();
    }
    // A failed load returns null unchanged, so the engine sees the same failure it would see on
    // the bare machine.
    std::unique_ptr<platform::LoadedPortLibrary> load(std::string_view name) override {
      auto inner = owner_->machine_->portLibrary().load(name);
      if (!inner) return nullptr;
      return std::make_unique<Loaded>(std::move(inner), *owner_);
    }

   private:
    class Loaded final : public platform::LoadedPortLibrary {
     public:
      // ports_ is built from inner_->ports(). This depends on inner_ being declared before ports_;
      // swapping the two members would dereference an empty pointer.
      Loaded(std::unique_ptr<platform::LoadedPortLibrary> inner, WatchedMachine& owner)
          : inner_(std::move(inner)), ports_(inner_->ports(), owner) {}
      bool hasExport(std::string_view name) const override { return inner_->hasExport(name); }
      std::int32_t lastState(std::span<char> text) override { return inner_->lastState(text); }
      platform::PortIo& ports() override { return ports_; }

     private:
      std::unique_ptr<platform::LoadedPortLibrary> inner_;
      WatchedPorts ports_;
    };
    WatchedMachine* owner_;
  };
  class WatchedDriver final : public platform::KernelDriverAccess {
   public:
    explicit WatchedDriver(WatchedMachine& owner) : owner_(&owner) {}
    bool needsInstalledFiles() const override {
      return owner_->machine_->kernelDriver().needsInstalledFiles();
    }
    bool takesStandInFiles() const override {
      return owner_->machine_->kernelDriver().takesStandInFiles();
    }
    // osError is filled in by the inner open. A null channel is passed back unchanged.
    std::unique_ptr<platform::KernelDriverChannel> open(const std::string& name,
                                                        int& osError) override {
      auto inner = owner_->machine_->kernelDriver().open(name, osError);
      if (!inner) return nullptr;
      return std::make_unique<Channel>(std::move(inner), *owner_);
    }

   private:
    class Channel final : public platform::KernelDriverChannel {
     public:
      Channel(std::unique_ptr<platform::KernelDriverChannel> inner, WatchedMachine& owner)
          : inner_(std::move(inner)), owner_(&owner) {}
      // The code is recorded before forwarding, so a request the driver rejects still counts
      // against the write/erase check.
      bool request(std::uint32_t code, std::span<const std::uint8_t> in,
                   std::span<std::uint8_t> out, std::uint32_t& returned) override {
        owner_->requests.push_back(code);
        return inner_->request(code, in, out, returned);
      }

     private:
      std::unique_ptr<platform::KernelDriverChannel> inner_;
      WatchedMachine* owner_;
    };
    WatchedMachine* owner_;
  };

  sim::SimulatedMachine* machine_;
  WatchedLibrary library_;
  WatchedDriver driver_;
};

// 0x80000 is 524288 bytes, the figure the command-line test expects in the dump output.
constexpr std::size_t kFlashSize = 0x80000;

// Two drives that every engine reaches, each with a flash of its own random bytes; the second
// sits on the secondary channel, so it is drive 1 in each engine's list.
struct TwoDrives {
  // Members are initialized in declaration order, so folder exists before machineFile is built
  // from it. Reordering the two fields would join a path onto an empty folder.
  fs::path folder = OwnTempFolder("flash-dump-");
  std::array<std::vector<std::uint8_t>, 2> firmware;
  fs::path machineFile = folder / "machine.toml";

  TwoDrives() {
    // A fixed seed makes both images reproducible. Both drives draw from one generator in turn, so
    // their bytes differ.
    std::mt19937 random(7);
    std::string text = "[machine]\nclock_scale = 1000.0\n";
    // In C++ "D:\\\\" is the text D:\\, which a TOML basic string reads back as D:\.
    const char* roots[] = {"D:\\\\", "E:\\\\"};
    const char* bases[] = {"0x1F0", "0x170"};
    const char* revisions[] = {"ZA20", "ZB31"};
    for (std::size_t i = 0; i < 2; ++i) {
      firmware[i].resize(kFlashSize);
      for (auto& b : firmware[i]) b = std::uint8_t(random());
      const fs::path file = folder / ("drive" + std::to_string(i) + ".bin");
      WriteBytes(file, firmware[i]);
      // The firmware path goes in single quotes, a TOML literal string, so any backslashes in the
      // temporary path are taken as written.
      text += "[[drive]]\nroot = \"" + std::string(roots[i]) +
              "\"\nport = " + std::to_string(i + 1) + "\nrevision = \"" + revisions[i] +
              "\"\nflash_size = " + std::to_string(kFlashSize) + "\nfirmware = '" + file.string() +
              "'\nide_base = " + bases[i] + "\n";
    }
    std::ofstream(machineFile) << text;
  }
};

// Each instance runs the dump test against one of the three engines.
class DumpThroughEngine : public ::testing::TestWithParam<drives::Engine> {};

TEST_P(DumpThroughEngine, CopiesTheNumberedDriveAndSendsNothingThatWrites) {
  const TwoDrives setup;
  auto machine = sim::LoadSimulatedMachine(setup.machineFile);
  WatchedMachine watched(*machine);
  // Logging is switched on before the engine is built, so enumeration commands are logged and held
  // to the same read-only check as the dump itself.
  for (std::size_t i = 0; i < 2; ++i) machine->drive(i).setLogging(true);
  std::unique_ptr<drives::EngineDrives> engine;
  switch (GetParam()) {
    case drives::Engine::PassThrough:
      // This engine is given services of the watched machine, not the bare one, so its traffic
      // passes through the watchers too.
      engine = drives::PassThroughDrives(atapi::DeviceServices::Of(watched));
      break;
    case drives::Engine::PortLevel:
      engine = drives::PortLevelDrives(watched);
      break;
    case drives::Engine::KernelDriver:
      engine = drives::KernelDriverDrives(watched);
      break;
  }

  std::ostringstream listing;
  engine->list(false, listing);
  // Drive 1 must appear in the listing, and the second drive's revision ZB31 must be printed after
  // its "[1] " marker.
  EXPECT_NE(listing.str().find("[1] "), std::string::npos) << listing.str();
  EXPECT_GT(listing.str().find("ZB31"), listing.str().find("[1] ")) << listing.str();

  const fs::path file = setup.folder / "backup.bin";
  std::ostringstream out, errors;
  // A zero return means success; on failure the error stream is printed.
  ASSERT_EQ(drives::DumpFlash(*engine, 1, file, out, errors), 0) << errors.str();
  EXPECT_EQ(FileBytes(file), setup.firmware[1]);
  // The digest is computed from the expected bytes, so the printed checksum must match the source
  // firmware, not just whatever file was written.
  EXPECT_NE(out.str().find(drives::HexDigest(drives::Sha256(setup.firmware[1]))), std::string::npos)
      << out.str();
  EXPECT_NE(errors.str().find("reading drive 1: 100 %"), std::string::npos) << errors.str();
  // The engine is destroyed before the drive logs and flash contents are inspected below.
  engine.reset();  // the port-level engine gives the drives back

  for (std::size_t i = 0; i < 2; ++i) {
    // Both drives are checked, including drive 0, which was listed but not dumped.
    EXPECT_EQ(machine->drive(i).flash(), setup.firmware[i]) << "drive " << i;
    for (const sim::LoggedCommand& command : machine->drive(i).commands()) {
      const auto& cdb = command.cdb;
      // Any logged command outside this set fails the test. For 0xDF, either byte 1 or byte 2 must
      // hold one of the listed values.
      const bool reads = cdb[0] == 0x00 || cdb[0] == 0x03 || cdb[0] == 0x12 || cdb[0] == 0x4A ||
                         cdb[0] == 0x5A || cdb[0] == 0x46 || cdb[0] == 0xF3 ||
                         (cdb[0] == 0xDF && (cdb[1] == 0x11 || cdb[1] == 0x83 || cdb[2] == 0x0D));
      EXPECT_TRUE(reads) << "drive " << i << " got opcode " << int(cdb[0]);
    }
  }
  // No serial command opened the chip's write latch (0x06) or its status register (0x50):
  // without them a serial flash neither erases nor programs.
  for (const std::uint8_t opcode : watched.windowOpcodes) {
    // Checked for every engine. Only the port-level engine is required below to have used the
    // window at all.
    EXPECT_TRUE(opcode != 0x06 && opcode != 0x50) << "opcode " << int(opcode);
  }
  // Without this, an empty window log would let the opcode check pass without testing anything for
  // the engine that drives the ports.
  if (GetParam() == drives::Engine::PortLevel) {
    EXPECT_FALSE(watched.windowOpcodes.empty());
  }
  // Each recorded code is compared with the write-page, write-bytes and erase requests under both
  // values of CodeOf's flag.
  for (const std::uint32_t code : watched.requests) {
    for (const auto request :
         {kdriver::Request::WritePage, kdriver::Request::WriteBytes, kdriver::Request::Erase}) {
      EXPECT_NE(code, kdriver::CodeOf(request, true));
      EXPECT_NE(code, kdriver::CodeOf(request, false));
    }
  }
  // The same guard for the kernel-driver engine: it must have sent at least one request.
  if (GetParam() == drives::Engine::KernelDriver) {
    EXPECT_FALSE(watched.requests.empty());
  }
}

// The third lambda gives each instance a readable name. The default branch covers KernelDriver.
INSTANTIATE_TEST_SUITE_P(EachEngine, DumpThroughEngine,
                         ::testing::Values(drives::Engine::PassThrough, drives::Engine::PortLevel,
                                           drives::Engine::KernelDriver),
                         [](const ::testing::TestParamInfo<drives::Engine>& info) {
                           switch (info.param) {
                             case drives::Engine::PassThrough:
                               return std::string("PassThrough");
                             case drives::Engine::PortLevel:
                               return std::string("PortLevel");
                             default:
                               return std::string("KernelDriver");
                           }
                         });

// A copy that zelkor would refuse, or that may not hold the drive's own bytes where drives
// guard them, is still written, with a note saying so.
TEST(DumpNotes, TellWhatACopyMayNotBe) {
  // Each case still expects DumpFlash to return 0 and the file to match byte for byte. Only the
  // text on the error stream differs.
  const struct {
    const char* name;
    std::size_t flashSize;
    bool zeroedGuardedRange;
    const char* note;  // null: no note
  } cases[] = {
      {"an ordinary copy", 0x80000, false, nullptr},
      {"zeros where drives guard their data", 0x80000, true, "0x2000-0x3FFF read as zeros"},
      {"a size zelkor does not take", 0x10000, false, "zelkor will not take this file"},
  };
  const fs::path folder = OwnTempFolder("flash-dump-notes-");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::DriveConfig drive = DriveAt("D:\\");
    drive.flashSize = c.flashSize;
    // Not printable: a printable tail would read as a text trailer, which zelkor takes at any size.
    std::vector<std::uint8_t> firmware(c.flashSize, 0xA5);
    // Zeros fill 0x2000 up to, but not including, 0x4000: 8192 bytes, matching the range named in
    // the expected note.
    if (c.zeroedGuardedRange) std::fill(firmware.begin() + 0x2000, firmware.begin() + 0x4000, 0);
    drive.firmware = firmware;
    auto machine = MachineWith({drive}, 1000.0);
    const auto engine = drives::PassThroughDrives(atapi::DeviceServices::Of(*machine));
    std::ostringstream out, errors;
    // Every case writes to the same copy.bin, so DumpFlash must replace a file left by the case
    // before.
    ASSERT_EQ(drives::DumpFlash(*engine, 0, folder / "copy.bin", out, errors), 0) << errors.str();
    EXPECT_EQ(FileBytes(folder / "copy.bin"), firmware);
    if (c.note != nullptr) {
      EXPECT_NE(errors.str().find(c.note), std::string::npos) << errors.str();
    } else {
      // An ordinary copy must not print the word "note" anywhere on the error stream.
      EXPECT_EQ(errors.str().find("note"), std::string::npos) << errors.str();
    }
  }
}

// The command line as a user types it: the checksum is the one sha256sum prints, and every
// refusal leaves the folder as it was.
TEST(DumpCommandLine, ChecksumAgreesWithSha256sumAndRefusalsLeaveNothing) {
  const TwoDrives setup;
  const fs::path out = setup.folder / "out";
  fs::create_directories(out / "a-folder");
  // Extra machine text is appended to a copy written as faulty.toml, so the shared machine file
  // stays unchanged for the other runs.
  auto run = [&](std::vector<std::string> arguments, const std::string& machineExtra = "") {
    RunOptions options;
    options.executable = DRIVES_TOOL_PATH;
    options.machine = setup.machineFile;
    if (!machineExtra.empty()) {
      options.machine = setup.folder / "faulty.toml";
      std::ofstream(options.machine) << FileText(setup.machineFile) << machineExtra;
    }
    options.arguments = std::move(arguments);
    return RunProgram(options);
  };

  const fs::path backup = out / "backup.bin";
  // This first run must succeed. Its output folder listing, taken below, is the baseline every
  // refusal is checked against.
  const ProgramRun dumped = run({"--dump", "0", backup.string()});
  ASSERT_EQ(dumped.exitCode, 0) << dumped.errors;
  EXPECT_EQ(FileBytes(backup), setup.firmware[0]);
  RunOptions sum;
  sum.executable = "/usr/bin/sha256sum";
  sum.arguments = {backup.string()};
  const ProgramRun summed = RunProgram(sum);
  ASSERT_EQ(summed.exitCode, 0) << summed.errors;
  // sha256sum prints the 64 hex digits first, so that prefix must appear somewhere in the tool's
  // own output.
  EXPECT_NE(dumped.output.find(summed.output.substr(0, 64)), std::string::npos)
      << dumped.output << summed.output;
  // 524288 is kFlashSize, the byte count the tool reports for the copy.
  EXPECT_NE(dumped.output.find("524288 bytes"), std::string::npos) << dumped.output;
  // Holds backup.bin and a-folder. A refusal that left a partial or temporary file would change
  // this list.
  const std::vector<std::string> before = FolderNames(out);

  // Exit status 2 marks a command line that cannot be parsed or combined; 1 marks a valid request
  // that could not be carried out.
  const struct {
    std::vector<std::string> arguments;
    std::string machineExtra;
    int status;
    const char* says;
  } refusals[] = {
      {{"--dump", "0"}, "", 2, "--dump"},
      {{"--dump", "first", (out / "x.bin").string()}, "", 2, "not a drive number"},
      {{"--json", "--dump", "0", (out / "x.bin").string()}, "", 2, "excludes"},
      {{"--port-driver", "--kernel-driver"}, "", 2, "excludes"},
      {{"--dump", "2", (out / "x.bin").string()}, "", 1, "there is no drive 2"},
      {{"--dump", "0", (out / "no-folder" / "x.bin").string()}, "", 1, "cannot write"},
      {{"--dump", "0", (out / "a-folder").string()}, "", 1, "nothing was written"},
      // The fault belongs to the last drive of the file.
      {{"--dump", "1", (out / "x.bin").string()},
       "[[drive.fault]]\nkind = \"fail\"\ncommand = \"read_flash\"\ntimes = 1000000\n",
       1,
       "its flash could not be read"},
  };
  // Each run is checked for its status, its message and an unchanged folder listing.
  for (const auto& r : refusals) {
    const ProgramRun refused = run(r.arguments, r.machineExtra);
    EXPECT_EQ(refused.exitCode, r.status) << r.says << "\n" << refused.errors;
    EXPECT_NE(refused.errors.find(r.says), std::string::npos) << refused.errors;
    EXPECT_EQ(FolderNames(out), before) << r.says;
  }
  // No refusal may touch the earlier backup, even though none of them names it.
  EXPECT_EQ(FileBytes(backup), setup.firmware[0]);
}

}  // namespace
}  // namespace zelkor::testing
