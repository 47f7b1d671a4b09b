// Updates on a machine of the 9x family, whose drives are reached only through its ASPI layer:
// the scan of the main window and the device of the drive being flashed share that layer.
#include <gtest/gtest.h>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

std::string AspiMachine(const std::string& drives, const std::string& devices) {
  return "[os]\nfamily = \"9x\"\n\n" + drives + "[aspi]\nadapters = 1\n" + devices;
}

std::string AspiDevice(int target, const std::string& drive) {
  return "[[aspi.device]]\nadapter = 0\ntarget = " + std::to_string(target) +
         "\nlun = 0\ndrive = '" + drive + "'\n";
}

std::string Revision(const std::string& line) {
  return line.substr(line.size() - 4);
}

TEST(AspiUpdate, AfterTheUpdateTheListShowsTheNewRevision) {
  const auto program = StampedZelkor("aspi", {"--no-reboot-after-update"});
  const auto machine =
      MachineFile("aspi", AspiMachine(Drive("D:\\", "ZA20"), AspiDevice(0, "D:\\")));
  ExpectOneDriveUpdatedTo(RunZelkor(Launch(program, machine, {"Yes", "Update", "OK", "Close"})),
                          "ZA36");
}

TEST(AspiUpdate, AnAutomaticRunOverTwoDrivesReidentifiesBoth) {
  // Each drive being flashed has a device of its own; the last one to go must not take the
  // layer away from the scan either.
  const auto program = StampedZelkor("aspi-two", {"--auto-start", "--no-reboot-after-update"});
  const auto machine =
      MachineFile("aspi-two", AspiMachine(Drive("D:\\", "ZA20") + Drive("E:\\", "ZA21", "", 2),
                                          AspiDevice(0, "D:\\") + AspiDevice(1, "E:\\")));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"Yes", "OK", "Close"}));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcriptText;
  const auto lines = LastDriveLines(run);
  ASSERT_EQ(lines.size(), 2u) << run.transcriptText;
  EXPECT_EQ(Revision(lines[0]), "ZA36") << lines[0];
  EXPECT_EQ(Revision(lines[1]), "ZA36") << lines[1];
}

}  // namespace
}  // namespace zelkor::testing
