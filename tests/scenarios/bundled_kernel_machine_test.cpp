// The bundled machine for kernel-driver releases (examples/machines/kernel.toml), run as the demo
// runs it: the engine lists the drives of the driver's slots in slot order, the refused models
// too, and flashes the one drive the release admits, in the slot whose partner holds another
// drive, while the others stay as they were.
#include <gtest/gtest.h>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

TEST(BundledKernelMachine, ListsTheSlotsDrivesInOrderAndUpdatesTheAdmittedOneOnly) {
  // As the demo stamps it: the kernel chips hold at most 1 MB, so the image is of 1 MB.
  const auto program = StampedZelkor(
      "bundled-kernel", {"--kernel-driver", "--no-list-matched-only", "--no-reboot-after-update",
                         "--image", "1=" + SampleFirmware("ZA36", 0x100000).string()});
  // The notice, the sample drive picked by hand (slot 2, second in the list), Update, the
  // success box, and Close on the list that the program read again.
  RunOptions options = Launch(program, FastBundledMachine("kernel.toml"),
                              {"Yes", "select 1", "Update", "OK", "Close"});
  // A megabyte programmed and read back byte by byte through the driver is slow under a
  // sanitizer.
  options.timeout = std::chrono::seconds(400);
  const ProgramRun run = RunZelkor(options);
  ASSERT_FALSE(run.timedOut) << run.transcriptText;
  EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcriptText;

  // Slots 0, 2, 3 and 5 as channel-0-device-0.
  const std::vector<std::string> before = {
      " 0-0-0-0 DVDROM  16X48X           RB05",
      " 1-0-0-0 DVDRW   18X18X12X        ZA20",
      " 1-0-1-0 DVDRW   16X16X8X         TB02",
      " 2-0-1-0 CDRW    52X32X52X        CA10",
  };
  EXPECT_EQ(FirstDriveLines(run), before) << run.transcriptText;
  EXPECT_EQ(BoxTexts(run).back(), "Firmware has been updated successfully !") << run.transcriptText;
  std::vector<std::string> after = before;
  after[1] = " 1-0-0-0 DVDRW   18X18X12X        ZA36";
  EXPECT_EQ(LastDriveLines(run), after) << run.transcriptText;
}

}  // namespace
}  // namespace zelkor::testing
