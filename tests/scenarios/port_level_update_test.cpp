// Port-level releases through the real executable: the drives are found on the IDE ports, listed
// by where they sit there, and flashed through the task file and the drive's serial-flash
// window, with the engine's own progress and step texts; every way the flash can fail ends as a
// failed update that says why, and the drives are listed again at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

// Half a megabyte of flash and image: every register of the window costs a handful of port
// operations, and the sanitizer builds run them many times slower.
constexpr std::size_t kFlashSize = 0x80000;
const std::vector<std::string> kPortRelease = {"--port-driver",
                                               "--notice-level",
                                               "0",
                                               "--no-reboot-after-update",
                                               "--image",
                                               "1=" + SampleFirmware("ZA36", kFlashSize).string()};
const std::string kFailed = "Unable to flash firmware. Please contact with your vendor !";

// A drive on the primary channel that the pass-through reaches as D: too.
std::string PortDrive(const std::string& revision, const std::string& extra = "") {
  return Drive("D:\\", revision,
               "ide_base = 0x1F0\nide_device = 0\nflash_size = " + std::to_string(kFlashSize) +
                   "\n" + extra);
}

// A flash through the ports under a sanitizer takes well over the usual minute.
RunOptions Slow(RunOptions options) {
  options.timeout = std::chrono::seconds(240);
  return options;
}

TEST(PortLevelUpdate, FlashesTheDriveThroughThePortsWithProgressAndStepTexts) {
  const auto program = StampedZelkor("port-plain", kPortRelease);
  const auto machine = MachineFile("port-plain", PortDrive("ZA20"));
  const ProgramRun run = RunZelkor(Slow(Launch(program, machine, {"Update", "OK", "Close"})));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcriptText;

  // The please-wait window came and went before the main window.
  const auto forms = run.events("form");
  ASSERT_FALSE(forms.empty());
  EXPECT_EQ(forms.front()["form"].string, "TShortMsg");
  EXPECT_EQ(forms.front()["title"].string, "Please wait...");
  EXPECT_EQ(forms.front()["texts"]["Label1"].string,
            "Creating service and scanning port, please wait ...");

  {
    SCOPED_TRACE(run.transcriptText);
    ExpectStepsInOrder(run.transcript, {"Initial variable ...", "Clear unit attention ...",
                                        "Unlock low level flash ...", "Entering flash mode ...",
                                        "Checking flash type ...", "Updating ...",
                                        "Leaving flash mode ...", "Inquiry ...", "Done."});
    ExpectProgressRisingTo100(run.transcript);
  }
  const auto statuses = Statuses(run.transcript);
  EXPECT_EQ(std::find(statuses.begin(), statuses.end(), "Auto judge skip area ..."),
            statuses.end());

  // Listed by its place on the ports, before and after; afterwards with the new firmware.
  EXPECT_EQ(BoxTexts(run), (std::vector<std::string>{"Firmware has been updated successfully !"}));
  EXPECT_EQ(LastDriveLines(run),
            (std::vector<std::string>{"[01F0/A0] DVDRW   18X18X12X       ZA36"}));
}

TEST(PortLevelUpdate, ASilentRunFlashesTheFirstAdmittedDriveOnly) {
  const auto program = StampedZelkor("port-silent", kPortRelease);
  const auto machine =
      MachineFile("port-silent", Drive("D:\\", "ZA20", "ide_base = 0x1F0\n") +
                                     Drive("E:\\", "ZA21", "ide_base = 0x170\n", 2));
  const ProgramRun run = RunZelkor(Slow(Launch(program, machine, {}, {"/S"})));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcriptText;
  EXPECT_TRUE(BoxTexts(run).empty()) << run.transcriptText;
  EXPECT_TRUE(HasStatus(run, "Done."));
}

struct Failure {
  const char* name;
  const char* drive;   // extra machine-file lines of the drive
  const char* reason;  // what the program says on stderr
};

class PortLevelFailure : public ::testing::TestWithParam<Failure> {};

// Every failure is a failed update: the box, exit code 1, the reason on stderr, and the drive
// listed again at the end (on its old firmware wherever nothing was written).
TEST_P(PortLevelFailure, IsReportedAsAFailedUpdate) {
  const Failure& f = GetParam();
  const std::string name = std::string("port-") + f.name;
  const auto program = StampedZelkor(name, kPortRelease);
  const auto machine = MachineFile(name, PortDrive("ZA20", f.drive));
  const ProgramRun run = RunZelkor(Slow(Launch(program, machine, {"Update", "OK"})));
  ASSERT_FALSE(run.timedOut) << run.transcriptText;
  EXPECT_EQ(run.exitCode, 1) << run.errors << run.transcriptText;
  EXPECT_EQ(BoxTexts(run), std::vector<std::string>{kFailed}) << run.transcriptText;
  EXPECT_NE(run.errors.find(f.reason), std::string::npos) << run.errors;
  EXPECT_TRUE(HasStatus(run, "Inquiry ..."));
  const auto lines = LastDriveLines(run);
  ASSERT_EQ(lines.size(), 1u) << run.transcriptText;
  EXPECT_EQ(lines[0].substr(0, 10), "[01F0/A0] ");
}

INSTANTIATE_TEST_SUITE_P(
    EachCode, PortLevelFailure,
    ::testing::Values(Failure{"no-window", "flash_window = \"none\"\n", "(code 4)"},
                      Failure{"unknown-chip", "flash_chip = \"7E 7E\"\n", "(code 4)"},
                      Failure{"no-erase", "flash_chip = \"1F 64\"\n", "(code 5)"},
                      Failure{"bad-page", "flash_bad_page = 0x10000\n", "(code 6)"}),
    [](const ::testing::TestParamInfo<Failure>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// Asked to end in the middle of a flash, the program lets the flash run to its end and gives
// the drives it took away back to the system before it goes.
TEST(PortLevelUpdate, AskedToEndDuringAFlashItFinishesAndGivesTheDrivesBack) {
  ZELKOR_LINUX_ONLY("the test sends the program a Linux signal");
  const auto sandbox = ScenarioFolder() / "port-signal-sandbox";
  std::filesystem::create_directories(sandbox);
  const auto program = StampedZelkor("port-signal", kPortRelease);
  const auto machine = MachineFile(
      "port-signal", "[store]\nsandbox = '" + sandbox.string() + "'\n" + PortDrive("ZA20"));
  RunOptions options = Slow(Launch(program, machine, {"Update", "OK", "Close"}));
  options.signal = SIGTERM;
  options.signalAt = "\"text\":\"Updating ...\"";
  const ProgramRun run = RunZelkor(options);
  ASSERT_FALSE(run.timedOut) << run.transcriptText;
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.errors << run.transcriptText;
  EXPECT_TRUE(HasStatus(run, "Leaving flash mode ...")) << run.transcriptText;
  // No CD/DVD drive stays taken away (the machine keeps them in its sandbox).
  EXPECT_EQ(FileText(sandbox / "devices"), "");
}

TEST(PortLevelUpdate, WithoutPortAccessNoDriveIsFoundAndTheUserIsToldWhy) {
  const auto program = StampedZelkor("port-not-ready", kPortRelease);
  const auto machine =
      MachineFile("port-not-ready", "[ports]\nready = false\n" + PortDrive("ZA20"));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"OK"}));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1) << run.errors << run.transcriptText;
  EXPECT_NE(run.errors.find("the IDE ports cannot be reached"), std::string::npos) << run.errors;
  EXPECT_TRUE(run.events("progress").empty());
}

}  // namespace
}  // namespace zelkor::testing
