// A port-level release and a pass-through release against QEMU's IDE DVD drive in a throw-away
// guest, as root: the port-level engine finds the drive on the task file at 0x170, takes it away
// from the kernel while it works and gives it back at the end; both engines end a flash that the
// drive refuses (it knows no vendor commands) with a failed update, within seconds. Skips where
// QEMU cannot run.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/scenarios/guest_support.h"
#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

const std::vector<std::string> kQemuDriveRelease = {"--model",
                                                    "QEMU DVD-ROM",
                                                    "--clear-rows",
                                                    "--low",
                                                    "1.1=!!!!",
                                                    "--high",
                                                    "1.1=~~~~",
                                                    "--vendor",
                                                    "1.1=QEMU",
                                                    "--product",
                                                    "1.1=QEMU DVD-ROM",
                                                    "--notice-level",
                                                    "0",
                                                    "--edition",
                                                    "0",
                                                    "--no-reboot-after-update",
                                                    "--no-check-disc-tray"};

std::vector<std::string> With(std::vector<std::string> settings, const std::string& more) {
  if (!more.empty()) settings.push_back(more);
  return settings;
}

// The person at the keyboard presses Update and acknowledges whatever comes.
std::filesystem::path UpdateAnswers() {
  const auto file = ScenarioFolder() / "guest-answers.txt";
  std::ofstream(file) << "Update\nOK\nOK\n";
  return file;
}

ProgramRun RunInGuest(const std::filesystem::path& program, std::vector<std::string> extra = {}) {
  std::vector<std::string> arguments = {"--file",    UpdateAnswers().string() + "=/answers.txt",
                                        "--env",     "ZELKOR_ANSWERS=/answers.txt",
                                        "--env",     "ZELKOR_TRANSCRIPT=/transcript.jsonl",
                                        "--env",     "ZELKOR_UI=text",
                                        "--stdin",   "/dev/null",
                                        "--show",    "/transcript.jsonl",
                                        "--timeout", "120"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  arguments.push_back(program.string());
  return InGuest(arguments);
}

double GuestSeconds(const std::string& output) {
  const auto at = output.find("elapsed=");
  return at == std::string::npos ? 1e9 : std::stod(output.substr(at + 8));
}

TEST(PortLevelGuest, FindsTheDriveOnThePortsAndGivesItBackAfterARefusedFlash) {
  if (const std::string why = GuestUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const auto program = StampedZelkor("guest-port", With(kQemuDriveRelease, "--port-driver"));
  // Notes once whether the kernel's drive went away while the program ran.
  const std::string watch =
      "(i=0; while [ $i -lt 300 ]; do [ -e /sys/block/sr0 ] || { echo gone >/during.txt; "
      "break; }; sleep 0.1; i=$((i+1)); done) &";
  const ProgramRun run =
      RunInGuest(program, {"--sh", watch, "--show", "/during.txt", "--show", "/sys/block/sr0/dev"});
  const std::string& out = run.output;
  EXPECT_NE(out.find("=== guest: rc=1 "), std::string::npos) << out << run.errors;
  EXPECT_NE(out.find("[0170/A0] QEMU    QEMU DVD-ROM    2.5+"), std::string::npos) << out;
  EXPECT_NE(out.find("\"text\":\"Entering flash mode ...\""), std::string::npos) << out;
  EXPECT_NE(out.find("Unable to flash firmware. Please contact with your vendor !"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("the drive did not enter its flash mode"), std::string::npos) << out;
  EXPECT_NE(out.find("=== guest: file /during.txt\ngone"), std::string::npos) << out;
  // The kernel knows the drive again: its block device is back.
  EXPECT_NE(out.find("=== guest: file /sys/block/sr0/dev\n11:0"), std::string::npos) << out;
  EXPECT_LT(GuestSeconds(out), 60.0) << out;
}

TEST(PortLevelGuest, ThePassThroughEngineEndsARefusedFlashToo) {
  if (const std::string why = GuestUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const auto program = StampedZelkor("guest-pass-through", kQemuDriveRelease);
  const ProgramRun run = RunInGuest(program);
  const std::string& out = run.output;
  EXPECT_NE(out.find("=== guest: rc=1 "), std::string::npos) << out << run.errors;
  EXPECT_NE(out.find("QEMU    QEMU DVD-ROM    "), std::string::npos) << out;
  EXPECT_NE(out.find("Unable to flash firmware. Please contact with your vendor !"),
            std::string::npos)
      << out;
  EXPECT_LT(GuestSeconds(out), 60.0) << out;
}

}  // namespace
}  // namespace zelkor::testing
