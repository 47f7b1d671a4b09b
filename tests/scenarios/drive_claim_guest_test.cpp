// The drive claim on a real kernel: a pass-through release flashes QEMU's IDE DVD drive in a
// throw-away guest (the drive refuses the vendor commands, so the flash fails within moments)
// while a probe beside it watches the drive. During the flash the kernel's media-change polling
// reads 0 and another program's exclusive open is refused; afterwards the value set before the
// run is back. Skips where QEMU cannot run.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/scenarios/guest_support.h"
#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

TEST(DriveClaimGuest, ThePollingPausesAndOthersCannotOpenTheDriveExclusivelyDuringAFlash) {
  if (const std::string why = GuestUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const auto program =
      StampedZelkor("guest-claim", {"--model", "QEMU DVD-ROM", "--clear-rows", "--low", "1.1=!!!!",
                                    "--high", "1.1=~~~~", "--vendor", "1.1=QEMU", "--product",
                                    "1.1=QEMU DVD-ROM", "--notice-level", "0", "--edition", "0",
                                    "--no-reboot-after-update", "--no-check-disc-tray"});
  const auto answers = ScenarioFolder() / "guest-claim-answers.txt";
  std::ofstream(answers) << "Update\nOK\nOK\n";
  const ProgramRun run = InGuest(
      {"--file", std::string(ZELKOR_CLAIM_PROBE) + "=/probe", "--file",
       answers.string() + "=/answers.txt", "--env", "ZELKOR_ANSWERS=/answers.txt", "--env",
       "ZELKOR_TRANSCRIPT=/transcript.jsonl", "--env", "ZELKOR_UI=text", "--stdin", "/dev/null",
       // A polling interval of our own, so that what comes back is surely the previous value.
       "--sh", "echo 1500 >/sys/block/sr0/events_poll_msecs", "--sh", "/probe sr0 /probe.txt 100 &",
       "--show", "/probe.txt", "--show", "/sys/block/sr0/events_poll_msecs", "--timeout", "120",
       program.string()});
  const std::string& out = run.output;
  EXPECT_NE(out.find("=== guest: rc=1 "), std::string::npos) << out << run.errors;
  EXPECT_NE(out.find("Unable to flash firmware"), std::string::npos) << out;
  EXPECT_NE(out.find("=== guest: file /probe.txt\npolling paused: 0\n"
                     "second exclusive open: refused, Device or resource busy"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("=== guest: file /sys/block/sr0/events_poll_msecs\n1500"), std::string::npos)
      << out;
}

}  // namespace
}  // namespace zelkor::testing
