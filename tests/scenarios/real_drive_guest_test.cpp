// The real Linux paths against a drive model nobody here wrote: a throw-away guest whose IDE
// bus carries QEMU's emulated DVD drive (on the secondary channel; its medium comes back after
// every eject and load). These runs need QEMU and a kernel image; elsewhere they skip.
#include <gtest/gtest.h>

#include "tests/scenarios/guest_support.h"
#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

TEST(RealDriveGuest, TheDrivesToolShowsTheKernelsAddress) {
  if (const std::string why = GuestUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const ProgramRun run = InGuest({ZELKOR_DRIVES});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("sr0  address 1:0:0:0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("product \"QEMU DVD-ROM    \""), std::string::npos) << run.output;
}

// Nobody can take the disc out and nobody answers: the silent run gives the drive up and ends in
// failure instead of ejecting and loading for ever.
TEST(RealDriveGuest, ASilentRunWithADiscThatComesBackEnds) {
  if (const std::string why = GuestUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const auto program = StampedZelkor(
      "guest", {"--model", "QEMU DVD-ROM", "--clear-rows", "--low", "1.1=!!!!", "--high",
                "1.1=~~~~", "--vendor", "1.1=QEMU", "--product", "1.1=QEMU DVD-ROM",
                "--check-disc-tray", "--notice-level", "0", "--edition", "0"});
  const ProgramRun run =
      InGuest({"--stdin", "/dev/null", "--env", "ZELKOR_TRANSCRIPT=/transcript.jsonl", "--show",
               "/transcript.jsonl", "--timeout", "60", program.string(), "/S"});
  EXPECT_NE(run.output.find("=== guest: rc=1 "), std::string::npos) << run.output << run.errors;
  EXPECT_NE(run.output.find("\"text\":\"Please remove the disc.\""), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\"source\":\"no-input\""), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\"text\":\"Programming"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace zelkor::testing
