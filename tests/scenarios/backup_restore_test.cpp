// Backup and restore with the real programs, through each engine: zelkor-drives copies the
// drive's flash, a release flashes other firmware, and `zelkor BACKUP` puts the copy back, after
// which the drive runs its old firmware again.
//
// A simulated drive's flash lasts as long as the program that runs it, so each run starts the
// drive with the flash the previous run left (the machine file's `firmware`).
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

namespace fs = std::filesystem;

// Half a megabyte: the port-level engine moves every byte through a register window, and the
// sanitizer builds run that many times slower.
constexpr std::size_t kFlashSize = 0x80000;

std::vector<std::uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Engine {
  const char* name;
  const char* option;  // of zelkor-stamp and zelkor-drives; empty for the pass-through
  const char* placement;
};

void PrintTo(const Engine& engine, std::ostream* out) {
  *out << engine.name;
}

class BackupAndRestore : public ::testing::TestWithParam<Engine> {};

TEST_P(BackupAndRestore, TheBackupFlashedBackGivesTheDriveItsFirmwareAgain) {
  const Engine& engine = GetParam();
  const std::string name = std::string("backup-") + engine.name;
  const fs::path original = SampleFirmware("ZA20", kFlashSize);
  const fs::path other = SampleFirmware("ZA36", kFlashSize);
  auto machineWith = [&](const fs::path& firmware, const std::string& step) {
    return MachineFile(name + "-" + step,
                       Drive("D:\\", "ZA20",
                             "flash_size = " + std::to_string(kFlashSize) + "\nfirmware = '" +
                                 firmware.string() + "'\n" + engine.placement));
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

  // 1. The backup: the whole flash, as the drive holds it.
  const fs::path backup = ScenarioFolder() / (name + "-backup.bin");
  fs::remove(backup);
  RunOptions dump;
  dump.executable = ZELKOR_DRIVES;
  dump.machine = machineWith(original, "1");
  dump.arguments = engineOption;
  dump.arguments.insert(dump.arguments.end(), {"--dump", "0", backup.string()});
  const ProgramRun dumped = RunProgram(slow(dump));
  ASSERT_EQ(dumped.exitCode, 0) << dumped.errors;
  ASSERT_EQ(Bytes(backup), Bytes(original));

  // 2. Other firmware.
  const ProgramRun updated =
      RunProgram(slow(Launch(program, machineWith(original, "2"), {"Update", "OK", "Close"})));
  ASSERT_FALSE(updated.timedOut);
  ASSERT_EQ(updated.exitCode, 0) << updated.errors << updated.transcriptText;
  ASSERT_EQ(LastDriveLines(updated).size(), 1u) << updated.transcriptText;
  EXPECT_EQ(LastDriveLines(updated)[0].substr(LastDriveLines(updated)[0].size() - 4), "ZA36");

  // 3. Back: the same release given the backup, on the drive that now carries ZA36; the older
  // revision is confirmed. The pass-through's recording shows the drive's own answers to the
  // read-back.
  const fs::path recording = ScenarioFolder() / (name + "-restore.jsonl");
  fs::remove(recording);
  RunOptions restore =
      Launch(program, machineWith(other, "3"), {"Update", "Yes", "OK", "Close"}, {backup.string()});
  restore.environment["ZELKOR_RECORD"] = recording.string();
  const ProgramRun restored = RunProgram(slow(restore));
  ASSERT_FALSE(restored.timedOut);
  EXPECT_EQ(restored.exitCode, 0) << restored.errors << restored.transcriptText;
  EXPECT_EQ(BoxTexts(restored).back(), "Firmware has been updated successfully !")
      << restored.transcriptText;
  // The drive restarted from its flash reports the revision of the backup.
  const auto lines = LastDriveLines(restored);
  ASSERT_EQ(lines.size(), 1u) << restored.transcriptText;
  EXPECT_EQ(lines[0].substr(lines[0].size() - 4), "ZA20") << lines[0];

  if (*engine.option == '\0') {
    // Every 128-byte flash read after the programming, put together, is the original.
    std::map<std::size_t, std::string> pieces;
    std::ifstream in(recording);
    for (std::string line; std::getline(in, line);) {
      const Json event = parseJson(line);
      if (event["event"].string != "command") continue;
      const std::string& cdb = event["cdb"].string;
      if (cdb.rfind("df83", 0) != 0) continue;
      const std::size_t at = std::stoul(cdb.substr(12, 2), nullptr, 16) * 0x10000 +
                             std::stoul(cdb.substr(14, 4), nullptr, 16);
      pieces[at] = event["data"].string;
    }
    std::string flash;
    for (const auto& [at, hex] : pieces) {
      ASSERT_EQ(at, flash.size() / 2);
      flash += hex;
    }
    std::string expected;
    for (const std::uint8_t byte : Bytes(original)) {
      static const char* digits = "0123456789abcdef";
      expected += digits[byte >> 4];
      expected += digits[byte & 15];
    }
    EXPECT_TRUE(flash == expected) << "the drive's flash after the restore differs from the "
                                      "original ("
                                   << flash.size() / 2 << " bytes read back)";
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachEngine, BackupAndRestore,
    ::testing::Values(Engine{"pass_through", "", ""},
                      Engine{"port_level", "--port-driver", "ide_base = 0x1F0\n"},
                      Engine{"kernel_driver", "--kernel-driver", "kernel_slot = 2\n"}),
    [](const ::testing::TestParamInfo<Engine>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkor::testing
