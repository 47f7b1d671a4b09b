// Linux port I/O against QEMU's IDE DVD drive in a throw-away guest: as root the task file at
// the secondary channel answers a reset with the packet-device signature and identifies itself.
// Skips where QEMU cannot run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

namespace fs = std::filesystem;

std::string GuestUnavailable() {
#ifdef ZELKOR_SANITIZED
  return "the guest runs the release build";
#else
  if (!fs::exists(ZELKOR_GUEST_RUN)) return std::string("no ") + ZELKOR_GUEST_RUN;
  if (std::system("command -v qemu-system-x86_64 >/dev/null 2>&1") != 0) return "no QEMU";
  bool kernel = false;
  for (const auto& entry : fs::directory_iterator("/boot")) {
    kernel = kernel || entry.path().filename().string().rfind("vmlinuz-", 0) == 0;
  }
  return kernel ? "" : "no kernel image in /boot";
#endif
}

TEST(PortIoGuest, TheSecondaryChannelShowsThePacketSignature) {
  if (const std::string why = GuestUnavailable(); !why.empty()) GTEST_SKIP() << why;
  RunOptions options;
  options.executable = "/bin/sh";
  options.arguments = {ZELKOR_GUEST_RUN, "--timeout", "60", ZELKOR_PORT_PROBE, "170", "0"};
  options.timeout = std::chrono::seconds(180);
  const ProgramRun run = RunProgram(options);
  EXPECT_NE(run.output.find("ready 1"), std::string::npos) << run.output << run.errors;
  EXPECT_NE(run.output.find("signature 14 EB"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("model \"QEMU DVD-ROM"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("=== guest: rc=0 "), std::string::npos) << run.output;
}

}  // namespace
}  // namespace zelkor::testing
