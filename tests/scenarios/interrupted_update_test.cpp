// Updates cut off half way, through each engine, and the recovery a user would try: the power
// of the whole machine fails (the program ends at once) or the drive's alone (the program goes
// on), the drive keeps its half-written flash in its file, the next run finds it in its boot
// block, and `zelkor IMAGE-FILE` or a release that admits the boot identity flashes it back to
// working firmware. No interrupted run reports success.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

const std::string kSucceeded = "Firmware has been updated successfully !";
const std::string kFailed = "Unable to flash firmware. Please contact with your vendor !";

struct Engine {
  const char* name;
  const char* option;  // "" for pass-through
  std::size_t image;   // bytes; the port-level flash is kept small for the sanitizer builds
  const char* drive;   // the drive's place and flash
};

const Engine kEngines[] = {
    {"pass-through", "", 0x200000, "ide_base = 0x170\n"},
    {"port", "--port-driver", 0x80000, "ide_base = 0x170\nflash_size = 524288\n"},
    {"kernel", "--kernel-driver", 0x100000, "kernel_slot = 2\nflash_size = 1048576\n"},
};

void PrintTo(const Engine& engine, std::ostream* out) {
  *out << engine.name;
}

struct Cut {
  std::string fault;
  bool wholeMachine;
};

class InterruptedUpdate : public ::testing::TestWithParam<Engine> {
 protected:
  // Files of this test and engine only: the tests may run side by side.
  std::string Name() const {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-');
    return "interrupted-" + test;
  }
  std::filesystem::path Image() const { return SampleFirmware("ZA36", GetParam().image); }
  std::filesystem::path Program(std::vector<std::string> more = {}) const {
    std::vector<std::string> settings = {"--notice-level", "0", "--no-reboot-after-update",
                                         "--image", "1=" + Image().string()};
    if (*GetParam().option) settings.push_back(GetParam().option);
    settings.insert(settings.end(), more.begin(), more.end());
    return StampedZelkor(Name() + std::to_string(more.size()), settings);
  }
  // The machine, whose drive keeps its flash beside it in FlashFile().
  std::filesystem::path Machine(const std::string& fault = "") const {
    const auto file = ScenarioFolder() / (Name() + ".toml");
    std::ofstream(file) << "[machine]\nclock_scale = 100.0\nkeep_flash = true\n"
                        << Drive("D:\\", "ZA20", GetParam().drive) << fault;
    return file;
  }
  std::filesystem::path FlashFile() const { return ScenarioFolder() / (Name() + "-drive0.flash"); }
  static std::vector<char> Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The drive holds the image and its record says the firmware is whole.
  void ExpectDriveHoldsTheImage() const {
    const std::vector<char> kept = Bytes(FlashFile());
    const std::vector<char> image = Bytes(Image());
    ASSERT_GT(kept.size(), image.size() + 8);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), kept.begin()));
    EXPECT_EQ(kept[kept.size() - 8], 0) << "the programming record is not whole";
  }
  static RunOptions Slow(RunOptions options) {
    options.timeout = std::chrono::seconds(240);
    return options;
  }
};

// Cut at points of the programming, then recovered with the image on the command line.
TEST_P(InterruptedUpdate, NeverReportsSuccessAndTheImageOnTheCommandLineRecoversTheDrive) {
  const std::size_t image = GetParam().image;
  std::vector<Cut> cuts = {
      {"during_erase = true", true},
      {"after_bytes = " + std::to_string(image / 2), true},
  };
  // The kernel-driver engine retries a silent drive for many machine minutes; its drive-only cut
  // is measured by bench/recovery_figures.sh instead.
  if (std::string(GetParam().name) != "kernel") {
    cuts.push_back({"after_bytes = " + std::to_string(image / 4), false});
  }

  const auto program = Program();
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.fault + (cut.wholeMachine ? ", machine" : ", drive only"));
    std::filesystem::remove(FlashFile());
    const ProgramRun interrupted = RunZelkor(
        Slow(Launch(program,
                    Machine(std::string("[[drive.fault]]\nkind = \"power_cut\"\nmachine = ") +
                            (cut.wholeMachine ? "true" : "false") + "\n" + cut.fault + "\n"),
                    {"Update", "OK", "Close"})));
    ASSERT_FALSE(interrupted.timedOut);
    EXPECT_EQ(interrupted.transcriptText.find(kSucceeded), std::string::npos);
    if (cut.wholeMachine) {
      // Ended where it stood: no box, no exit code, as a power loss leaves it.
      EXPECT_TRUE(EndedByPowerCut(interrupted)) << interrupted.transcriptText;
      EXPECT_TRUE(interrupted.events("exit").empty());
    } else {
      EXPECT_EQ(interrupted.exitCode, 1) << interrupted.transcriptText;
      EXPECT_EQ(BoxTexts(interrupted), (std::vector<std::string>{kFailed}));
    }

    const ProgramRun recovery =
        RunZelkor(Slow(Launch(program, Machine(), {"Update", "OK", "Close"}, {Image().string()})));
    ASSERT_FALSE(recovery.timedOut);
    EXPECT_EQ(recovery.exitCode, 0) << recovery.errors << recovery.transcriptText;
    const std::vector<std::string> lines = FirstDriveLines(recovery);
    ASSERT_EQ(lines.size(), 1u) << recovery.transcriptText;
    EXPECT_TRUE(lines[0].ends_with(" 0000")) << lines[0];  // the boot block
    EXPECT_EQ(BoxTexts(recovery), (std::vector<std::string>{kSucceeded}));
    ExpectDriveHoldsTheImage();
  }
}

// The release itself refuses a drive in its boot block, unless its rows admit the boot
// identity; then it recovers the drive as it updates any other.
TEST_P(InterruptedUpdate, AReleaseThatAdmitsTheBootIdentityRecoversTheDrive) {
  std::filesystem::remove(FlashFile());
  const auto program = Program();
  const ProgramRun interrupted = RunZelkor(
      Slow(Launch(program, Machine("[[drive.fault]]\nkind = \"power_cut\"\nduring_erase = true\n"),
                  {"Update"})));
  ASSERT_TRUE(EndedByPowerCut(interrupted)) << interrupted.transcriptText;

  const ProgramRun refused = RunZelkor(Slow(Launch(program, Machine(), {"OK"})));
  EXPECT_EQ(refused.exitCode, 1) << refused.transcriptText;
  ASSERT_FALSE(BoxTexts(refused).empty());
  EXPECT_TRUE(BoxTexts(refused)[0].starts_with("No matched drive detected !"));

  const auto admitting = Program({"--low", "1.2=0000", "--high", "1.2=0000", "--vendor",
                                  "1.2=DVDRW", "--product", "1.2=18X18X12X"});
  const ProgramRun recovery =
      RunZelkor(Slow(Launch(admitting, Machine(), {"Update", "OK", "Close"})));
  EXPECT_EQ(recovery.exitCode, 0) << recovery.errors << recovery.transcriptText;
  EXPECT_EQ(BoxTexts(recovery), (std::vector<std::string>{kSucceeded}));
  ExpectDriveHoldsTheImage();
}

INSTANTIATE_TEST_SUITE_P(EachEngine, InterruptedUpdate, ::testing::ValuesIn(kEngines),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace zelkor::testing
