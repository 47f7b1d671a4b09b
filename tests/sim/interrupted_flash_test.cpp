// A drive whose flash is cut off half way: the power faults stop programming where they say,
// the kept flash file holds what was written and the drive's programming record, and the next
// power-up starts the boot block, which every door reports the same way until a finished flash
// makes the firmware whole again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/drive/firmware_builder.h"
#include "sim/machine_file.h"
#include "sim/simulated_machine.h"

namespace zelkor::sim {
namespace {

constexpr std::size_t kFlash = 0x100000;  // the kernel door's default chip covers all of it
constexpr std::size_t kBlock = 128;

class InterruptedFlashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::path(::testing::TempDir()) /
             ("interrupted-" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    FirmwareSpec spec;
    spec.size = kFlash;
    spec.identity = {"DVDRW", "18X18X12X", "ZA36", ""};
    spec.seed = 7;
    image = BuildFirmware(spec);
  }

  // The machine as it powers up now, its one drive in kernel slot 2, with `fault` lines.
  std::unique_ptr<SimulatedMachine> PowerUp(const std::string& fault = "") {
    std::ofstream(folder / "m.toml") << "[machine]\nclock_scale = 1000.0\nkeep_flash = true\n"
                                        "[[drive]]\nroot = 'D:\\'\n"
                                        "kernel_slot = 2\nflash_size = "
                                     << kFlash << "\n"
                                     << fault;
    return LoadSimulatedMachine(folder / "m.toml");
  }
  std::filesystem::path FlashFile() const { return folder / "m-drive0.flash"; }
  std::vector<std::uint8_t> KeptFile() const {
    std::ifstream in(FlashFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Erases the chip and writes the image block by block, as the kernel-driver host does;
  // returns the blocks written before the door refused one.
  static std::size_t Flash(KernelDriveDoor& door, const std::vector<std::uint8_t>& bytes) {
    if (!door.prepare() || !door.erase()) return 0;
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
      const std::span<const std::uint8_t, kBlock> block(bytes.data() + at, kBlock);
      if (!door.writeBytes(std::uint32_t(at), block)) return at / kBlock;
    }
    return bytes.size() / kBlock;
  }

  static std::string InquiryRevision(SimulatedDrive& drive) {
    std::vector<std::uint8_t> answer(96);
    platform::ScsiCommand command;
    command.cdb = {0x12, 0, 0, 0, 96, 0};
    command.direction = platform::DataDirection::In;
    command.data = answer;
    const platform::ScsiOutcome outcome = drive.execute(command);
    if (!outcome.transportOk) return "(no answer)";
    return std::string(answer.begin() + 32, answer.begin() + 36);
  }
  static std::string DoorRevision(KernelDriveDoor& door) {
    const auto text = door.identification();
    return std::string(text.begin() + 24, text.end());
  }

  std::filesystem::path folder;
  std::vector<std::uint8_t> image;
};

TEST_F(InterruptedFlashTest, ADrivePowerCutStopsTheFlashAndTheNextPowerUpStartsTheBootBlock) {
  {
    auto machine =
        PowerUp("[[drive.fault]]\nkind = \"power_cut\"\nmachine = false\nafter_bytes = 1000\n");
    KernelDriveDoor& door = *machine->simKernelDriver().door(2);
    EXPECT_EQ(Flash(door, image), 7u);  // the eighth block got 104 of its bytes, then no power
    // The drive answers nothing more, through any door, for the rest of the run.
    EXPECT_EQ(InquiryRevision(machine->drive(0)), "(no answer)");
    EXPECT_FALSE(door.completes());
    EXPECT_FALSE(door.reset());
  }
  const std::vector<std::uint8_t> kept = KeptFile();
  ASSERT_EQ(kept.size(), kFlash + 16);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1000, kept.begin()));
  EXPECT_TRUE(std::all_of(kept.begin() + 1000, kept.begin() + kFlash,
                          [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(kept[kFlash + 8], 1) << "the record says the programming never ended";

  {
    auto machine = PowerUp();
    KernelDriveDoor& door = *machine->simKernelDriver().door(2);
    EXPECT_TRUE(machine->drive(0).bootMode());
    EXPECT_EQ(InquiryRevision(machine->drive(0)), "0000");
    EXPECT_EQ(DoorRevision(door), "0000");
    // A restart with nothing flashed starts the boot block again.
    EXPECT_TRUE(door.reset());
    EXPECT_EQ(InquiryRevision(machine->drive(0)), "0000");
    // The boot block takes a whole flash, and the restart that ends it runs the new firmware.
    EXPECT_EQ(Flash(door, image), kFlash / kBlock);
    EXPECT_EQ(InquiryRevision(machine->drive(0)), "0000");
    EXPECT_TRUE(door.reset());
    EXPECT_EQ(InquiryRevision(machine->drive(0)), "ZA36");
    EXPECT_EQ(DoorRevision(door), "ZA36");
  }
  auto machine = PowerUp();
  EXPECT_FALSE(machine->drive(0).bootMode());
  EXPECT_EQ(InquiryRevision(machine->drive(0)), "ZA36");
  EXPECT_EQ(machine->drive(0).flash(), image);
}

// Each point of the programming where the power can fail leaves a drive whose record says so,
// with the cells as far as the programming got.
TEST_F(InterruptedFlashTest, EveryKindOfPowerCutLeavesTheFlashWhereItStopped) {
  struct Case {
    const char* fault;
    std::size_t erasedUpTo;  // cells from 0 that read erased (0xFF) afterwards
    std::size_t programmed;  // cells from 0 that hold the image
  };
  const Case cases[] = {
      {"during_erase = true", kFlash / 2, 0},
      {"after_bytes = 0", kFlash, 0},
      {"after_bytes = 4096", kFlash, 4096},
      // prepare and erase are two commands; then one per block
      {"after = 12", kFlash, 10 * kBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::filesystem::remove(FlashFile());
    {
      auto machine = PowerUp(
          std::string("[[drive.fault]]\nkind = \"power_cut\"\nmachine = false\n") + c.fault + "\n");
      Flash(*machine->simKernelDriver().door(2), image);
      EXPECT_FALSE(machine->drive(0).powered());
    }
    const std::vector<std::uint8_t> kept = KeptFile();
    ASSERT_EQ(kept.size(), kFlash + 16);
    EXPECT_TRUE(
        std::equal(image.begin(), image.begin() + std::ptrdiff_t(c.programmed), kept.begin()));
    EXPECT_TRUE(std::all_of(kept.begin() + std::ptrdiff_t(c.programmed),
                            kept.begin() + std::ptrdiff_t(c.erasedUpTo),
                            [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::any_of(kept.begin() + std::ptrdiff_t(c.erasedUpTo), kept.begin() + kFlash,
                            [](std::uint8_t b) { return b != 0xFF; }) == (c.erasedUpTo < kFlash))
        << "the cells past the erase keep the old firmware";
    EXPECT_TRUE(PowerUp()->drive(0).bootMode());
  }
}

// A cut of the whole machine ends the program at once, with nothing more done, and what the
// flash got so far is in the kept file.
TEST_F(InterruptedFlashTest, AMachinePowerCutKillsTheProgramWithTheFlashAsFarAsItGot) {
#ifdef _WIN32
  const auto killed = ::testing::ExitedWithCode(128 + 9);  // ended as the task manager ends it
#else
  const auto killed = ::testing::KilledBySignal(SIGKILL);
#endif
  EXPECT_EXIT(
      {
        auto machine = PowerUp("[[drive.fault]]\nkind = \"power_cut\"\nafter_bytes = 300\n");
        Flash(*machine->simKernelDriver().door(2), image);
        std::exit(0);  // not reached
      },
      killed, "");
  const std::vector<std::uint8_t> kept = KeptFile();
  ASSERT_EQ(kept.size(), kFlash + 16);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 300, kept.begin()));
  EXPECT_EQ(kept[300], 0xFF);
  EXPECT_TRUE(PowerUp()->drive(0).bootMode());
}

TEST_F(InterruptedFlashTest, AKeptFlashOfAnotherSizeIsAMachineFileError) {
  std::ofstream(FlashFile()) << "too short";
  try {
    PowerUp();
    ADD_FAILURE() << "no error";
  } catch (const MachineFileError& error) {
    EXPECT_NE(std::string(error.what()).find("m-drive0.flash, which holds 9 bytes"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace zelkor::sim
