// What guards a flash, through the real executable on simulated machines: a request to end that
// comes during a flash waits for the flash's end (and the status line says so) with each of the
// three engines, the machine is kept up while a worker runs, only one update program runs on a
// machine at a time, and a flashed drive belongs to the flash alone, with the system's
// media-change polling paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSuccess = "Firmware has been updated successfully !";
const std::string kFailed = "Unable to flash firmware. Please contact with your vendor !";
constexpr std::size_t kPortFlashSize = 0x80000;

fs::path Sandbox(const std::string& name) {
  const fs::path folder = ScenarioFolder() / (name + "-sandbox");
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::string SandboxLine(const fs::path& sandbox) {
  return "[store]\nsandbox = '" + sandbox.string() + "'\n";
}

std::vector<std::string> InhibitStates(const ProgramRun& run) {
  std::vector<std::string> states;
  for (const Json& event : run.events("inhibit")) states.push_back(event["state"].string);
  return states;
}

// The position of the first event of `kind` (with `state` when given), or -1.
int IndexOf(const ProgramRun& run, const std::string& kind, const std::string& state = "") {
  for (std::size_t i = 0; i < run.transcript.size(); ++i) {
    const Json& event = run.transcript[i];
    if (event["event"].string == kind && (state.empty() || event["state"].string == state)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool StatusContains(const ProgramRun& run, const std::string& text) {
  const auto statuses = Statuses(run.transcript);
  return std::any_of(statuses.begin(), statuses.end(), [&](const std::string& status) {
    return status.find(text) != std::string::npos;
  });
}

// ---- requests to end during a flash

struct HeldEnd {
  const char* name;
  std::vector<std::string> release;  // stamp settings
  std::string drive;                 // machine-file lines after the sandbox
  std::vector<std::string> answers;
  int signal;
  const char* signalAt;  // a text of the transcript that shows the flash running
  const char* notice;    // the status line's note, in the release's language
  const char* lastStep;  // a step the engine reports only at the end of its sequence ("": none)
};

class HeldEndRequest : public ::testing::TestWithParam<HeldEnd> {};

// The signal waits for the engine's sequence to end, the status line says why the program has not
// ended, then the program ends with the signal's exit status, without the completion's boxes,
// with the machine's lock released and everything the flash took away given back.
TEST_P(HeldEndRequest, WaitsForTheFlashToEndThenEndsTheProgram) {
  ZELKOR_LINUX_ONLY("the test sends the program a Linux signal");
  const HeldEnd& p = GetParam();
  const std::string name = std::string("held-") + p.name;
  const fs::path sandbox = Sandbox(name);
  const auto program = StampedZelkor(name, p.release);
  const auto machine = MachineFile(name, SandboxLine(sandbox) + p.drive);
  RunOptions options = Launch(program, machine, p.answers);
  options.timeout = std::chrono::seconds(240);
  options.signal = p.signal;
  options.signalAt = p.signalAt;
  const ProgramRun run = RunZelkor(options);
  ASSERT_FALSE(run.timedOut) << run.transcriptText;
  SCOPED_TRACE(run.transcriptText);

  EXPECT_EQ(run.exitCode, 128 + p.signal) << run.errors;
  EXPECT_EQ(run.transcript.back()["code"].integer(), 128 + p.signal);
  EXPECT_TRUE(StatusContains(run, p.notice));
  // How the flash went, since no box says it.
  EXPECT_NE(run.errors.find("the flash of chosen drive 1 has ended: the drive was updated"),
            std::string::npos)
      << run.errors;
  if (*p.lastStep) {
    EXPECT_TRUE(HasStatus(run, p.lastStep));
  }
  // No completion: the drives are not asked again and no result box comes.
  EXPECT_FALSE(HasStatus(run, "Inquiry ..."));
  const auto boxes = BoxTexts(run);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kSuccess), 0);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kFailed), 0);
  EXPECT_EQ(InhibitStates(run), (std::vector<std::string>{"taken", "released"}));
  // Given back: the port-level engine's drives, the pass-through drive's polling.
  EXPECT_EQ(FileText(sandbox / "devices"), "");
  EXPECT_EQ(FileText(sandbox / "media_polling"), "D:\\ 2000\n");
}

std::vector<std::string> PortRelease() {
  return {"--port-driver",
          "--notice-level",
          "0",
          "--no-reboot-after-update",
          "--language",
          "1",
          "--image",
          "1=" + SampleFirmware("ZA36", kPortFlashSize).string()};
}

std::vector<std::string> KernelRelease() {
  return {"--kernel-driver",
          "--notice-level",
          "0",
          "--no-reboot-after-update",
          "--language",
          "2",
          "--image",
          "1=" + SampleFirmware("ZA36", 0x100000).string()};
}

INSTANTIATE_TEST_SUITE_P(
    EachEngine, HeldEndRequest,
    ::testing::Values(HeldEnd{"pass_through",
                              {"--no-reboot-after-update"},
                              Drive("D:\\", "ZA20", "media_polling = 2000\n"),
                              {"Yes", "Update", "OK", "Close"},
                              SIGINT,
                              "\"text\":\"Programming",
                              "(asked to end: the program ends when the update is finished)",
                              ""},
                      HeldEnd{"port_level",
                              PortRelease(),
                              Drive("D:\\", "ZA20",
                                    "media_polling = 2000\nide_base = 0x1F0\nflash_size = " +
                                        std::to_string(kPortFlashSize) + "\n"),
                              {"cmdUpdate"},
                              SIGTERM,
                              "\"text\":\"Updating ...\"",
                              "(已收到結束要求：更新完成後程式才會結束)",
                              "Leaving flash mode ..."},
                      HeldEnd{
                          "kernel_driver",
                          KernelRelease(),
                          Drive("D:\\", "ZA20",
                                "media_polling = 2000\nkernel_slot = 2\nflash_size = 1048576\n"),
                          {"cmdUpdate"},
                          SIGHUP,
                          "\"text\":\"Updating ...\"",
                          "(終了の要求を受けました：アップデートが終わってから終了します)",
                          "SetDMAMode ..."}),
    [](const ::testing::TestParamInfo<HeldEnd>& info) { return std::string(info.param.name); });

// A machine at real speed: an unattended run's boxes wait three seconds for their automatic close,
// long enough for a signal, or a second program, to come meanwhile.
fs::path RealSpeedMachine(const std::string& name, const std::string& body) {
  const fs::path file = ScenarioFolder() / (name + ".toml");
  std::ofstream(file) << "[machine]\nclock_scale = 1.0\n\n" << body;
  return file;
}

// A drive whose tray is open on a disc: closed, the disc takes three seconds to spin up, long
// enough at real speed for a signal, or a second program, to come before anything is flashed.
const std::string kSlowDisc = "disc = \"data\"\ntray = \"open\"\nspin_up_seconds = 3.0\n";

struct OutsideFlash {
  const char* name;
  std::vector<std::string> release;
  std::vector<std::string> answers;
  const char* signalAt;
  std::string drive;  // machine-file lines of the drive
  bool flashed;
};

class EndRequestWithoutFlash : public ::testing::TestWithParam<OutsideFlash> {};

// Before the flash (the drive's disc spins up) and after it (the unattended success box waits for
// its automatic close) a signal ends the program at once, as ever: nothing is flashed afterwards,
// nothing is held, and the drive's polling is back.
TEST_P(EndRequestWithoutFlash, EndsTheProgramAtOnce) {
  ZELKOR_LINUX_ONLY("the test sends the program a Linux signal");
  const OutsideFlash& p = GetParam();
  const std::string name = std::string("signal-") + p.name;
  const fs::path sandbox = Sandbox(name);
  const auto program = StampedZelkor(name, p.release);
  const auto machine = RealSpeedMachine(
      name, SandboxLine(sandbox) + Drive("D:\\", "ZA20", "media_polling = 2000\n" + p.drive));
  RunOptions options = Launch(program, machine, p.answers);
  options.signal = SIGTERM;
  options.signalAt = p.signalAt;
  const ProgramRun run = RunZelkor(options);
  ASSERT_FALSE(run.timedOut) << run.transcriptText;
  SCOPED_TRACE(run.transcriptText);
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.errors;
  EXPECT_EQ(run.errors.find("has ended:"), std::string::npos) << run.errors;
  EXPECT_FALSE(StatusContains(run, "asked to end"));
  EXPECT_EQ(HasStatus(run, "Programming"), p.flashed);
  const std::vector<std::string> held =
      p.flashed ? std::vector<std::string>{"taken", "released"} : std::vector<std::string>{};
  EXPECT_EQ(InhibitStates(run), held);
  EXPECT_EQ(FileText(sandbox / "media_polling"), "D:\\ 2000\n");
}

INSTANTIATE_TEST_SUITE_P(BeforeAndAfter, EndRequestWithoutFlash,
                         ::testing::Values(OutsideFlash{"before",
                                                        {"--no-reboot-after-update"},
                                                        {"Yes", "Update"},
                                                        "\"text\":\"Waiting Drive Ready ...\"",
                                                        kSlowDisc,
                                                        false},
                                           OutsideFlash{
                                               "after",
                                               {"--edition", "7", "--auto-start", "--notice-level",
                                                "0", "--no-reboot-after-update"},
                                               {"wait", "wait", "wait", "wait"},
                                               "\"text\":\"Done.\"",
                                               "",
                                               true}),
                         [](const ::testing::TestParamInfo<OutsideFlash>& info) {
                           return std::string(info.param.name);
                         });

// ---- the machine kept up

// The lock is taken when the worker starts and released when it ends, before the restart the
// program asks for, so that the program's own lock never stands in its way.
TEST(KeepingTheMachineUp, TheLockCoversTheFlashAndIsGoneBeforeTheRestart) {
  const auto program = StampedZelkor("inhibit-restart", {"--no-ask-before-reboot"});
  const auto machine = MachineFile("inhibit-restart", Drive("D:\\", "ZA20"));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"Yes", "Update", "OK", "Close"}));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcriptText;
  EXPECT_EQ(InhibitStates(run), (std::vector<std::string>{"taken", "released"}));
  const Json taken = run.events("inhibit").front();
  EXPECT_EQ(taken["what"].string, "shutdown:sleep:idle");
  EXPECT_EQ(taken["mode"].string, "block");

  const int takenAt = IndexOf(run, "inhibit", "taken");
  const int releasedAt = IndexOf(run, "inhibit", "released");
  const int restartAt = IndexOf(run, "restart");
  ASSERT_GE(restartAt, 0) << run.transcriptText;
  EXPECT_LT(takenAt, releasedAt);
  EXPECT_LT(releasedAt, restartAt) << run.transcriptText;
  EXPECT_TRUE(run.events("restart")[0]["accepted"].boolean);
}

TEST(KeepingTheMachineUp, WithoutALoginManagerTheUpdateGoesOnAndSaysSo) {
  const auto program = StampedZelkor("inhibit-none", {"--no-reboot-after-update"});
  const auto machine =
      MachineFile("inhibit-none", "[inhibitor]\navailable = false\n" + Drive("D:\\", "ZA20"));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"Yes", "Update", "OK", "Close"}));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  ExpectOneDriveUpdatedTo(run, "ZA36");
  EXPECT_EQ(InhibitStates(run), std::vector<std::string>{"unavailable"});
  EXPECT_NE(run.errors.find("not kept from shutting down or sleeping"), std::string::npos)
      << run.errors;
}

// ---- one update program at a time

TEST(OneUpdateProgram, ASecondOneOnTheSameMachineIsRefusedInItsLanguage) {
  const fs::path sandbox = Sandbox("instance-busy");
  // The first one waits for its drive's disc to spin up, then gives up: nobody takes it out.
  const auto first = StampedZelkor("instance-first", {"--no-reboot-after-update"});
  const auto firstMachine =
      RealSpeedMachine("instance-first", SandboxLine(sandbox) + Drive("D:\\", "ZA20", kSlowDisc));
  // Its first status line comes after it has taken the machine's lock.
  std::atomic<bool> started = false;
  RunOptions firstOptions = Launch(first, firstMachine, {"Yes", "Update"});
  firstOptions.probeAt = "\"event\":\"status\"";
  firstOptions.probe = [&] { started = true; };
  ProgramRun firstRun;
  std::thread firstThread([&] { firstRun = RunZelkor(firstOptions); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!started && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool held = started;

  const auto second =
      StampedZelkor("instance-second", {"--language", "1", "--no-reboot-after-update"});
  const auto secondMachine =
      MachineFile("instance-second", SandboxLine(sandbox) + Drive("D:\\", "ZA20"));
  const ProgramRun run = RunZelkor(Launch(second, secondMachine, {"OK", "Yes", "Update", "OK"}));
  firstThread.join();
  ASSERT_TRUE(held) << "the first program never got going";

  EXPECT_EQ(run.exitCode, 1) << run.errors << run.transcriptText;
  EXPECT_EQ(BoxTexts(run),
            std::vector<std::string>{
                "這台電腦上已有另一個韌體更新程式正在執行。請等它結束後，再執行本程式。"})
      << run.transcriptText;
  EXPECT_NE(run.errors.find("another firmware update program is running"), std::string::npos)
      << run.errors;
  EXPECT_TRUE(run.events("form").empty()) << "the second one never shows its window";
  // The first one was not disturbed.
  EXPECT_EQ(firstRun.exitCode, 1) << firstRun.errors << firstRun.transcriptText;
  EXPECT_TRUE(HasStatus(firstRun, "Waiting Drive Ready ...")) << firstRun.transcriptText;
}

// The system lets go of a lock whose holder died, so a program killed in its run never keeps the
// next one from running.
TEST(OneUpdateProgram, AKilledOneDoesNotBlockTheNext) {
  const fs::path sandbox = Sandbox("instance-killed");
  const auto program = StampedZelkor("instance-killed", {"--no-reboot-after-update"});
  const auto machine = MachineFile("instance-killed", SandboxLine(sandbox) + Drive("D:\\", "ZA20"));
  RunOptions killed = Launch(program, machine, {"Yes", "Update", "OK", "Close"});
  killed.signal = SIGKILL;
  killed.signalAt = "\"event\":\"form\"";
  const ProgramRun dead = RunZelkor(killed);
  ASSERT_FALSE(dead.timedOut);
  EXPECT_EQ(dead.exitCode, -1) << "killed, it never exits by itself";

  const ProgramRun next = RunZelkor(Launch(program, machine, {"Yes", "Update", "OK", "Close"}));
  ASSERT_FALSE(next.timedOut);
  EXPECT_EQ(next.exitCode, 0) << next.errors << next.transcriptText;
  ExpectOneDriveUpdatedTo(next, "ZA36");
}

// ---- the drive claimed for the flash

TEST(DriveClaim, TheDriveIsExclusiveAndItsPollingPausedWhileItIsFlashed) {
  const fs::path sandbox = Sandbox("claim-flash");
  const auto program = StampedZelkor("claim-flash", {"--no-reboot-after-update"});
  const auto machine = MachineFile(
      "claim-flash", SandboxLine(sandbox) + Drive("D:\\", "ZA20", "media_polling = 2000\n"));
  RunOptions options = Launch(program, machine, {"Yes", "Update", "OK", "Close"});
  std::string during;
  options.probeAt = "\"text\":\"Programming";
  options.probe = [&] { during = FileText(sandbox / "media_polling"); };
  const ProgramRun run = RunZelkor(options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  ExpectOneDriveUpdatedTo(run, "ZA36");
  EXPECT_EQ(during, "D:\\ 0\n");
  EXPECT_EQ(FileText(sandbox / "media_polling"), "D:\\ 2000\n");
}

// A drive another program holds is refused before anything reaches it (no tray moves, nothing is
// written) and counts as failed; the other drive of the run is flashed all the same.
TEST(DriveClaim, ADriveHeldByAnotherProgramIsNotTouched) {
  const fs::path sandbox = Sandbox("claim-busy");
  const auto program = StampedZelkor(
      "claim-busy", {"--auto-start", "--no-reboot-after-update", "--notice-level", "0"});
  const auto machine = MachineFile(
      "claim-busy",
      SandboxLine(sandbox) +
          Drive("D:\\", "ZA20", "held_by_other = true\nmedia_polling = 2000\ndisc = \"data\"\n") +
          Drive("E:\\", "ZA21", "", 2));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"OK", "Close"}));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1) << run.errors << run.transcriptText;
  EXPECT_NE(run.errors.find("drive D:\\ is in use by another program"), std::string::npos)
      << run.errors;
  EXPECT_EQ(BoxTexts(run), std::vector<std::string>{kFailed}) << run.transcriptText;
  // Its disc was never ejected and its polling never paused; the other drive has the update.
  EXPECT_FALSE(HasStatus(run, "Tray Out ...")) << run.transcriptText;
  EXPECT_EQ(FileText(sandbox / "media_polling"), "D:\\ 2000\nE:\\ -1\n");
  // The other drive was flashed all the same.
  EXPECT_TRUE(HasStatus(run, "Programming")) << run.transcriptText;
  EXPECT_EQ(InhibitStates(run), (std::vector<std::string>{"taken", "released"}));
}

}  // namespace
}  // namespace zelkor::testing
