// Linux port I/O against QEMU's IDE DVD drive in a throw-away guest: as root the task file at
// the secondary channel answers a reset with the packet-device signature and identifies itself.
// Skips where QEMU cannot run.
#include <gtest/gtest.h>

#include "tests/scenarios/guest_support.h"

namespace zelkor::testing {
namespace {

TEST(PortIoGuest, TheSecondaryChannelShowsThePacketSignature) {
  if (const std::string why = GuestUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const ProgramRun run = InGuest({"--timeout", "60", ZELKOR_PORT_PROBE, "170", "0"});
  EXPECT_NE(run.output.find("ready 1"), std::string::npos) << run.output << run.errors;
  EXPECT_NE(run.output.find("signature 14 EB"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("model \"QEMU DVD-ROM"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("=== guest: rc=0 "), std::string::npos) << run.output;
}

}  // namespace
}  // namespace zelkor::testing
