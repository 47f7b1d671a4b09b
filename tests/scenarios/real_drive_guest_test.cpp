// The real Linux paths against a drive model nobody here wrote: a throw-away guest whose IDE
// bus carries QEMU's emulated DVD drive (on the secondary channel; its medium comes back after
// every eject and load). These runs need QEMU and a kernel image; elsewhere they skip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

namespace fs = std::filesystem;

// Why the guest cannot run here, or empty when it can.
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

ProgramRun InGuest(std::vector<std::string> arguments) {
  RunOptions options;
  // Through the shell: a copy of the shared tools may have lost its execute bits.
  options.executable = "/bin/sh";
  arguments.insert(arguments.begin(), ZELKOR_GUEST_RUN);
  options.arguments = std::move(arguments);
  options.timeout = std::chrono::seconds(180);
  return RunProgram(options);
}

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
