// A machine file that cannot be used stops the real program before anything is shown, with one
// line that names the file, the line and the key, whatever the mistake is.
#include <gtest/gtest.h>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

TEST(MachineFileErrors, AnUnreadableFirmwareFileNamesTheFileTheLineAndTheKey) {
  const auto program = StampedZelkor("machine-file-errors", {});
  const struct {
    std::string firmware;
    const char* reason;
  } cases[] = {
      {"/proc/self/mem", "(Input/output error)"},
      {ScenarioFolder().string(), "(a directory)"},
      {(ScenarioFolder() / "no-such-firmware.bin").string(), "(No such file or directory)"},
  };
  for (const auto& c : cases) {
    // Windows has no /proc: the file is missing there, with a message of its own.
    if (OnWine() && c.firmware.starts_with("/proc")) continue;
    // The firmware key is on line 6: the machine file starts with three lines of its own.
    const auto machine = MachineFile("unreadable-firmware",
                                     "[[drive]]\nroot = 'D:\\'\nfirmware = '" + c.firmware + "'\n");
    const ProgramRun run = RunZelkor(Launch(program, machine, {}));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    const std::string expected = "zelkor: machine file " + machine.string() +
                                 ", line 6: key \"drive[0].firmware\" names a file that cannot be "
                                 "read: " +
                                 c.firmware + " " + c.reason + "\n";
    EXPECT_EQ(run.errors, expected);
    EXPECT_TRUE(run.events("box").empty()) << run.transcriptText;
  }
}

}  // namespace
}  // namespace zelkor::testing
