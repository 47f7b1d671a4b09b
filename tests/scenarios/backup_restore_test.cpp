// Backup and restore with the real programs, through each engine: zelkor-drives copies the
// drive's flash, a release flashes other firmware, and `zelkor BACKUP` puts the copy back, after
// which the drive holds, byte for byte, the flash it had before.
//
// The drive keeps its flash in a file beside the machine file (`machine.keep_flash`), so the
// three runs meet the same flash, and the test reads it there after each run.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Half a megabyte: the port-level engine moves every byte through a register window, and the
// sanitizer builds run that many times slower.
constexpr std::size_t kImageSize = 0x80000;
// The kept file: the cells, then the drive's programming record, whose ninth byte is 0 when the
// programming finished.
constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kRecordState = 8;

Bytes FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where two flashes first differ, for the failure message (the flashes are too large to print).
std::string FirstDifference(const Bytes& got, const Bytes& want) {
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " bytes instead of " + std::to_string(want.size());
  }
  const auto at = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
  return "first difference at " + std::to_string(at);
}

struct Engine {
  const char* name;
  const char* option;  // of zelkor-stamp and zelkor-drives; empty for the pass-through
  const char* drive;   // the drive's place and flash
  std::size_t copied;  // the bytes a dump holds: the flash, or the kernel driver's chip
};

void PrintTo(const Engine& engine, std::ostream* out) {
  *out << engine.name;
}

class BackupAndRestore : public ::testing::TestWithParam<Engine> {};

TEST_P(BackupAndRestore, TheBackupFlashedBackGivesTheDriveItsFlashAgain) {
  const Engine& engine = GetParam();
  const std::string name = std::string("backup-") + engine.name;
  const fs::path original = SampleFirmware("ZA20", kImageSize);
  const fs::path other = SampleFirmware("ZA36", kImageSize);
  // keep_flash belongs to the [machine] table MachineFile opens.
  const fs::path machine = MachineFile(
      name, "keep_flash = true\n" +
                Drive("D:\\", "ZA20", "firmware = '" + original.string() + "'\n" + engine.drive));
  const fs::path kept = ScenarioFolder() / (name + "-drive0.flash");
  fs::remove(kept);
  // The cells of the kept flash, after a run that left its programming whole.
  auto cells = [&] {
    Bytes bytes = FileBytes(kept);
    EXPECT_GT(bytes.size(), kRecordSize);
    if (bytes.size() <= kRecordSize) return Bytes{};
    EXPECT_EQ(bytes[bytes.size() - kRecordSize + kRecordState], 0)
        << "the programming record is not whole";
    bytes.resize(bytes.size() - kRecordSize);
    return bytes;
  };

  std::vector<std::string> release = {"--notice-level", "0",       "--no-reboot-after-update",
                                      "--verify",       "--image", "1=" + other.string()};
  std::vector<std::string> engineOption;
  if (*engine.option) {
    release.push_back(engine.option);
    engineOption.push_back(engine.option);
  }
  const fs::path program = StampedZelkor(name, release);
  auto slow = [](RunOptions options) {
    options.timeout = std::chrono::seconds(240);
    return options;
  };

  // 1. The backup: the part of the flash the engine reaches, as the drive holds it. A dump only
  // reads, so the kept flash after it is the flash the backup was taken from.
  const fs::path backup = ScenarioFolder() / (name + "-backup.bin");
  fs::remove(backup);
  RunOptions dump;
  dump.executable = ZELKOR_DRIVES;
  dump.machine = machine;
  dump.arguments = engineOption;
  dump.arguments.insert(dump.arguments.end(), {"--dump", "0", backup.string()});
  const ProgramRun dumped = RunZelkor(slow(dump));
  ASSERT_EQ(dumped.exitCode, 0) << dumped.errors;
  const Bytes before = cells();
  ASSERT_GE(before.size(), engine.copied);
  const Bytes reached(before.begin(), before.begin() + std::ptrdiff_t(engine.copied));
  const Bytes copy = FileBytes(backup);
  ASSERT_TRUE(copy == reached) << "the backup is not the flash: " << FirstDifference(copy, reached);

  // 2. Other firmware, which must change the flash for the restore to prove anything.
  const ProgramRun updated = RunZelkor(slow(Launch(program, machine, {"Update", "OK", "Close"})));
  ASSERT_FALSE(updated.timedOut);
  ASSERT_EQ(updated.exitCode, 0) << updated.errors << updated.transcriptText;
  ASSERT_EQ(LastDriveLines(updated).size(), 1u) << updated.transcriptText;
  EXPECT_TRUE(LastDriveLines(updated)[0].ends_with("ZA36")) << LastDriveLines(updated)[0];
  const Bytes between = cells();
  ASSERT_EQ(between.size(), before.size());
  ASSERT_FALSE(between == before) << "the update left the flash as it was";

  // 3. Back: the same release given the backup, on the drive that now carries ZA36; the older
  // revision is confirmed.
  const ProgramRun restored = RunZelkor(
      slow(Launch(program, machine, {"Update", "Yes", "OK", "Close"}, {backup.string()})));
  ASSERT_FALSE(restored.timedOut);
  EXPECT_EQ(restored.exitCode, 0) << restored.errors << restored.transcriptText;
  EXPECT_EQ(BoxTexts(restored).back(), "Firmware has been updated successfully !")
      << restored.transcriptText;
  const auto lines = LastDriveLines(restored);
  ASSERT_EQ(lines.size(), 1u) << restored.transcriptText;
  EXPECT_TRUE(lines[0].ends_with("ZA20")) << lines[0];
  const Bytes after = cells();
  EXPECT_TRUE(after == before) << "the flash after the restore is not the flash before the "
                                  "backup: "
                               << FirstDifference(after, before);
}

// The kernel driver's chip is smaller than the drive's flash here: the copy holds the chip, and
// the flash beyond it comes through the loop untouched.
INSTANTIATE_TEST_SUITE_P(
    EachEngine, BackupAndRestore,
    ::testing::Values(Engine{"pass_through", "", "flash_size = 524288\n", kImageSize},
                      Engine{"port_level", "--port-driver",
                             "ide_base = 0x1F0\nflash_size = 524288\n", kImageSize},
                      Engine{
                          "kernel_driver", "--kernel-driver",
                          "kernel_slot = 2\nflash_size = 1048576\nkernel_flash_chip = \"20 EF\"\n",
                          kImageSize}),
    [](const ::testing::TestParamInfo<Engine>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkor::testing
