// The drive tables of a machine file: every key reaches the drive, and mistakes name their key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "sim/machine_file.h"
#include "sim/simulated_machine.h"

namespace zelkor::sim {
namespace {

// Each test gets a scratch file named after itself, and a way to turn a machine file's load
// failure into its message.
class DriveFileTest : public ::testing::Test {
 protected:
  // Writes to TempDir()/<test name><suffix> in binary mode, so the bytes land exactly. A second
  // call with the same suffix in one test overwrites the first file.
  std::filesystem::path Write(const std::string& text, const std::string& suffix = ".toml") {
    const auto file =
        std::filesystem::path(::testing::TempDir()) /
        (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + suffix);
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  // Returns the MachineFileError message, or "no error" when loading succeeds. A case that wrongly
  // loads then fails its find() check with a readable message. Other exceptions still fail the
  // test.
  std::string ErrorOf(const std::string& text) {
    try {
      LoadMachineFile(Write(text));
    } catch (const MachineFileError& error) {
      return error.what();
    }
    return "no error";
  }
};

TEST_F(DriveFileTest, TheAnnotatedExampleHasADrive) {
  // The relative path resolves against the working directory, so the test must run where
  // examples/machines is found.
  const MachineConfig config = LoadMachineFile("examples/machines/desktop.toml");
  ASSERT_EQ(config.drives.size(), 1u);
  const DriveConfig& drive = config.drives[0];
  EXPECT_EQ(drive.root, "D:\\");
  EXPECT_EQ(drive.id, "D:\\");
  EXPECT_EQ(drive.revision, "ZA20");
  EXPECT_EQ(drive.flashId, (std::array<std::uint8_t, 4>{0xEF, 0x14, 0x00, 0x0D}));
  ASSERT_EQ(drive.flashMap.size(), 2u);
  EXPECT_EQ(drive.flashMap[1].end, 0xFFFFu);
  EXPECT_DOUBLE_EQ(drive.restartSeconds, 5.0);
  EXPECT_EQ(config.logicalDrives.others.size(), 1u);
  EXPECT_FALSE(config.aspi);
}

TEST_F(DriveFileTest, DrivesFaultsAndAspiReachTheMachine) {
  // 65536 bytes of 0x11 go into a .bin file in the same temporary folder. The machine file names
  // it by file name only.
  const auto firmware = Write(std::string(65536, '\x11'), ".bin");
  // 'E:\' is a TOML literal string, so the backslash stays single. The second drive has only an
  // id; it is reachable only through the ASPI device at adapter 1, target 4.
  auto machine = LoadSimulatedMachine(Write(R"(
[[drive]]
root = 'E:\'
flash_size = 131072
firmware = ")" + firmware.filename().string() +
                                            R"("
banked = true
[[drive.fault]]
kind = "fail"
command = "program"
times = 2
[[drive.fault]]
kind = "hang"
command = "inquiry"
seconds = 30
after = 2
times = 0
[[drive]]
id = "hidden"
[aspi]
adapters = 2
[[aspi.device]]
adapter = 1
target = 4
drive = "hidden"
)"));
  ASSERT_EQ(machine->simDrives().size(), 2u);
  const DriveConfig& e = machine->drive(0).config();
  EXPECT_TRUE(e.banked);
  ASSERT_EQ(e.faults.size(), 2u);
  EXPECT_EQ(e.faults[0].command, "program");
  // times = 0 is kept as written rather than defaulted.
  EXPECT_EQ(e.faults[1].times, 0);
  const auto flash = machine->drive(0).flash();
  EXPECT_EQ(flash.size(), 131072u);
  // The file fills flash[0..65535]. The remaining 65536 of the 131072 bytes read as 0xFF.
  EXPECT_EQ(flash[65535], 0x11);  // from the file
  EXPECT_EQ(flash[65536], 0xFF);  // erased beyond it
  const auto roots = machine->opticalDrives().logicalDriveRoots();
  EXPECT_EQ(*roots, std::vector<std::string>{"E:\\"});  // a drive without root is ASPI-only
  ASSERT_NE(machine->aspi(), nullptr);
  std::uint8_t type = 0;
  // load() comes before any query. Type 5 is the SCSI peripheral type for a CD/DVD device.
  machine->aspi()->load();
  EXPECT_EQ(machine->aspi()->deviceType(1, 4, 0, type), platform::aspi::kComplete);
  EXPECT_EQ(type, 5);
}

// Each case is a whole machine file with one mistake. The expectation is a fragment matched with
// find(), so the message may say more.
TEST_F(DriveFileTest, MistakesNameTheirKey) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[[drive]]\nroot = 'D:\\'\nflash_id = \"EF 14 0D\"\n",
       "key \"drive[0].flash_id\" must be four"},
      {"[[drive]]\nroot = 'D:\\'\nrevision = \"ZA345\"\n",
       "key \"drive[0].revision\" must be at most 4"},
      {"[[drive]]\nroot = 'D:\\'\nflash_size = 100000\n", "must be a multiple of 65536"},
      {"[[drive]]\nroot = 'D:\\'\n[[drive.fault]]\nkind = \"fail\"\ncommand = \"erase\"\n",
       "key \"drive[0].fault[0].command\" is not a command kind"},
      {"[[drive]]\nroot = 'D:\\'\n[[drive.fault]]\nkind = \"stop\"\ntimes = 3\n",
       "unknown key \"drive[0].fault[0].times\""},
      {"[[drive]]\nroot = 'D:\\'\n[[drive]]\nroot = 'D:\\'\n", "repeats the drive id"},
      {"[[drive]]\nvendor = \"X\"\n", "needs a \"root\" or an \"id\""},
      {"[aspi]\n[[aspi.device]]\ndrive = \"Q\"\n",
       "key \"aspi.device[0].drive\" names no [[drive]]"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(ErrorOf(c.text).find(c.expected), std::string::npos)
        << c.text << "\n-> " << ErrorOf(c.text);
  }
}

// The firmware file is read with the machine file: whatever stops it being read is reported
// there, with the line and the key, and nothing that is not a regular file is ever opened.
TEST_F(DriveFileTest, AFirmwareFileThatCannotBeReadNamesItsLineAndKey) {
  const auto folder = std::filesystem::path(::testing::TempDir());
#ifndef _WIN32
  const auto fifo = folder / "firmware-fifo.bin";
  // Removing first keeps a leftover FIFO from an earlier run from making mkfifo fail. Opening a
  // FIFO for reading blocks until a writer comes, so it must be refused by type before any open.
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
  // 65537 bytes is one more than the flash_size of 65536 used below.
  const auto large = Write(std::string(65537, '\x11'), ".large.bin");
  const struct {
    std::string firmware;
    const char* expected;
  } cases[] = {
      {"missing.bin", "names a file that cannot be read: "},
      {".", "(a directory)"},
#ifndef _WIN32
      {"/proc/self/mem", "(Input/output error)"},
      {"/dev/null", "(not a regular file)"},
      {fifo.string(), "(not a regular file)"},
#endif
      {large.string(), "is larger than the drive's flash_size"},
  };
  for (const auto& c : cases) {
    const std::string message =
        ErrorOf("[[drive]]\nroot = 'D:\\'\nfirmware = '" + c.firmware + "'\nflash_size = 65536\n");
    EXPECT_NE(message.find("machine file "), std::string::npos) << message;
    EXPECT_NE(message.find(", line 3: key \"drive[0].firmware\" "), std::string::npos) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.firmware << "\n-> " << message;
  }
#ifndef _WIN32
  std::filesystem::remove(fifo);
#endif
}

}  // namespace
}  // namespace zelkor::sim
