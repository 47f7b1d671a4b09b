// The bundled machine for port-level releases (examples/machines/ports.toml), run as the demo
// runs it: the engine finds the drives of both legacy channels and of the PCI card, in the order
// it probes them, and updates the one drive the release admits while the others stay as they
// were.
#include <gtest/gtest.h>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

// The main window's drive list as it first showed it.
TEST(BundledPortMachine, ListsEveryChannelsDrivesAndUpdatesTheAdmittedOneOnly) {
  const auto program = StampedZelkor(
      "bundled-ports", {"--port-driver", "--no-list-matched-only", "--no-reboot-after-update"});
  // The notice, the sample drive picked by hand (the card's drive, last in the list), Update,
  // the success box, and Close on the list that the program scanned again.
  RunOptions options = Launch(program, FastBundledMachine("ports.toml"),
                              {"Yes", "select 3", "Update", "OK", "Close"});
  // Its 2 MB flash through the ports takes minutes under a sanitizer.
  options.timeout = std::chrono::seconds(400);
  const ProgramRun run = RunZelkor(options);
  ASSERT_FALSE(run.timedOut) << run.transcriptText;
  EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcriptText;

  // Each legacy channel's device 1 before its device 0, then the card's channel, the refused
  // models as well.
  const std::vector<std::string> before = {
      "[01F0/A0] DVDROM  16X48X          RB05",
      "[0170/B0] DVDRW   16X16X8X        TB02",
      "[0170/A0] CDRW    52X32X52X       CA10",
      "[E800/A0] DVDRW   18X18X12X       ZA20",
  };
  EXPECT_EQ(FirstDriveLines(run), before) << run.transcriptText;
  EXPECT_EQ(BoxTexts(run).back(), "Firmware has been updated successfully !") << run.transcriptText;
  std::vector<std::string> after = before;
  after[3] = "[E800/A0] DVDRW   18X18X12X       ZA36";
  EXPECT_EQ(LastDriveLines(run), after) << run.transcriptText;
}

}  // namespace
}  // namespace zelkor::testing
