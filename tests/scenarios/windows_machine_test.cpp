// zelkor.exe on the Windows machine it finds itself on, not a simulated one: under Wine that
// machine has no CD/DVD drive (only C: and Z:), and the start-up says so the usual way.
#include <gtest/gtest.h>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

TEST(WindowsMachine, WithoutACdDriveTheStartUpReportsThatNoDriveMatches) {
  if (!OnWine()) GTEST_SKIP() << "the Windows program on Wine's own machine";
  const auto program = StampedZelkor("windows-machine", {});
  // No machine file: the program takes the machine it runs on.
  const ProgramRun run = RunZelkor(Launch(program, {}, {}));
  ASSERT_FALSE(run.timedOut) << run.errors;
  EXPECT_EQ(run.exitCode, 1) << run.errors << run.transcriptText;
  const auto boxes = run.events("box");
  ASSERT_EQ(boxes.size(), 1u) << run.transcriptText;
  EXPECT_EQ(boxes[0]["type"].string, "error");
  EXPECT_EQ(boxes[0]["text"].string,
            "No matched drive detected !\nThis utility is only for DVDRW 18X18X12X drive.\n\n"
            "Detected drives :\n");
  // Nothing was flashed, so nothing kept the machine up.
  EXPECT_TRUE(run.events("inhibit").empty()) << run.transcriptText;
  EXPECT_EQ(run.transcript.back()["event"].string, "exit");
}

}  // namespace
}  // namespace zelkor::testing
