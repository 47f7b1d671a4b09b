// Updates that must not go wrong in the ways they once did: every drive gets the firmware its own
// constraint table admitted, a run with several drives ends exactly once, a drive that was not
// flashed is never reported as updated, and a run that nobody answers ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

int CountStatus(const ProgramRun& run, const std::string& text) {
  int count = 0;
  for (const Json& status : run.events("status")) count += status["text"].string == text;
  return count;
}

const std::string kFailed = "Unable to flash firmware. Please contact with your vendor !";
const std::string kSucceeded = "Firmware has been updated successfully !";

std::string Fault(const std::string& body) {
  return "[[drive.fault]]\n" + body + "\n";
}

// A second model's drive, "DVDRW 20X20X12X".
std::string SecondModelDrive(const std::string& root, const std::string& revision, int port) {
  return Drive(root, revision, "product = \"20X20X12X\"", port);
}

// A release with two images: table 1 / image 1 (ZA36) for 18X18X12X, table 2 / image 2 (ZB36)
// for 20X20X12X.
std::filesystem::path TwoModelRelease(const std::string& name, std::vector<std::string> settings,
                                      std::size_t secondSize = 2 * 1024 * 1024) {
  const std::vector<std::string> second = {
      "--low",     "2.1=Z!!!",
      "--high",    "2.1=Z~~~",
      "--vendor",  "2.1=DVDRW",
      "--product", "2.1=20X20X12X",
      "--image",   "2=" + SampleFirmware("ZB36", secondSize, "20X20X12X").string()};
  settings.insert(settings.begin(), second.begin(), second.end());
  return StampedZelkor(name, settings);
}

TEST(UpdateFaults, EachDriveReceivesTheImageItsOwnTableAdmitted) {
  struct Case {
    std::string name;
    std::vector<std::string> settings;
    std::vector<std::string> answers;
  };
  const std::vector<Case> cases = {
      {"two-models-interactive", {"--no-reboot-after-update"}, {"Yes", "Update", "OK", "Close"}},
      {"two-models-automatic", {"--no-reboot-after-update", "--auto-start"}, {"Yes", "OK"}},
      {"two-models-dialogs",
       {"--no-reboot-after-update", "--edition", "1"},
       {"OK", "Update", "Update", "Close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto program = TwoModelRelease(c.name, c.settings);
    const auto machine =
        MachineFile(c.name, Drive("D:\\", "ZA20") + SecondModelDrive("E:\\", "ZB20", 2));
    const ProgramRun run = RunZelkor(Launch(program, machine, c.answers));
    ASSERT_FALSE(run.timedOut) << run.transcriptText;
    EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcriptText;
    // The list selects the last admitted drive: the second model, which must now carry ZB36
    // and still call itself 20X20X12X.
    const auto lines = LastDriveLines(run);
    ASSERT_EQ(lines.size(), 2u) << run.transcriptText;
    EXPECT_EQ(lines[1], " 2-0-0-0 E:DVDRW   20X20X12X        ZB36");
    if (c.name == "two-models-automatic") {
      EXPECT_EQ(lines[0], " 1-0-0-0 D:DVDRW   18X18X12X        ZA36");
    }
    for (const Json& dialog : run.events("dialog")) {
      if (dialog["form"].string == "TUpdateCfm") {
        EXPECT_EQ(dialog["texts"]["lblOldFW"].string, "ZB20");
        EXPECT_EQ(dialog["texts"]["lblNewFW"].string, "ZB36");
      }
    }
  }
}

TEST(UpdateFaults, AShortImageInTheAdmittedSlotIsRefusedWithABoxOnlyWhenNotSilent) {
  const auto program = TwoModelRelease(
      "second-short", {"--store", "2=plain", "--notice-level", "0", "--no-reboot-after-update"},
      32768);
  const auto machine = MachineFile("second-short", SecondModelDrive("E:\\", "ZB20", 2));
  const ProgramRun shown = RunZelkor(Launch(program, machine, {"Update", "OK"}));
  EXPECT_EQ(shown.exitCode, 1) << shown.errors;
  ASSERT_EQ(BoxTexts(shown).size(), 1u) << shown.transcriptText;
  EXPECT_NE(BoxTexts(shown)[0].find("(too short)"), std::string::npos) << shown.transcriptText;
  EXPECT_FALSE(HasStatus(shown, "Programming"));

  const ProgramRun silent = RunZelkor(Launch(program, machine, {}, {"/S"}));
  EXPECT_EQ(silent.exitCode, 1) << silent.errors;
  EXPECT_TRUE(BoxTexts(silent).empty()) << silent.transcriptText;
  EXPECT_NE(silent.errors.find("too short"), std::string::npos) << silent.errors;
  EXPECT_FALSE(HasStatus(silent, "Programming"));
}

// Drive 1 fails at once while drive 2 is still being prepared (it is slow to become ready, and
// in the second case holds a disc that nobody can take out): the run must end once, in failure.
TEST(UpdateFaults, AWorkerEndingWhileTheNextDriveIsPreparedDoesNotEndTheRunEarly) {
  const std::string failsAtOnce =
      Fault("kind = \"fail\"\ncommand = \"write_buffer\"\ntimes = 1000000");
  struct Case {
    std::string name;
    std::string secondDrive;
  };
  const std::vector<Case> cases = {
      {"slow-second", "ready_after = 40.0\npower_on_attention = true"},
      {"slow-second-with-disc",
       "ready_after = 40.0\ndisc = \"data\"\noperator_takes_disc = false\neject_locked = true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto program = StampedZelkor(c.name, {"--auto-start", "--check-disc-tray",
                                                "--no-reboot-after-update", "--notice-level", "0"});
    const auto machine = MachineFile(
        c.name, Drive("D:\\", "ZA20", failsAtOnce) + Drive("E:\\", "ZA21", c.secondDrive, 2));
    RunOptions options = Launch(program, machine, {}, {"/S"});
    options.timeout = std::chrono::seconds(90);
    const ProgramRun run = RunZelkor(options);
    ASSERT_FALSE(run.timedOut) << run.transcriptText.substr(0, 4000);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_EQ(CountStatus(run, "Inquiry ..."), 1) << "the completion runs exactly once";
    EXPECT_LE(CountStatus(run, "Tray Out ..."), 10) << "the disc-and-tray loop is bounded";
  }
}

// The second chosen drive stops answering after start-up: its device finds no drive, it never
// gets a worker, and the run must not call that a success.
TEST(UpdateFaults, AChosenDriveThatNeverGotAWorkerIsAFailure) {
  const auto program = StampedZelkor("vanished", {"--auto-start", "--no-reboot-after-update"});
  // Start-up sends the drive its scan commands; from the per-drive enumeration on it is silent.
  const auto machine =
      MachineFile("vanished", Drive("D:\\", "ZA20") +
                                  Drive("E:\\", "ZA21", Fault("kind = \"stop\"\nafter = 3"), 2));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"Yes", "OK"}));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1) << run.errors << run.transcriptText;
  const auto texts = BoxTexts(run);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), kFailed) << run.transcriptText;
  for (const std::string& text : texts) EXPECT_NE(text, kSucceeded);
}

TEST(UpdateFaults, AWorkerStoppedByAnExceptionIsAFailure) {
  const auto program = StampedZelkor("worker-exception", {"--no-reboot-after-update"});
  const auto machine = MachineFile(
      "worker-exception",
      Drive("D:\\", "ZA20", Fault("kind = \"host_error\"\ncommand = \"read_buffer\"\ntimes = 1")));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"Yes", "Update", "OK"}));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  const auto texts = BoxTexts(run);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), kFailed) << run.transcriptText;
  EXPECT_NE(run.errors.find("simulated host error"), std::string::npos) << run.errors;
}

// A disc that comes back after every load (as QEMU's emulated drive does) and nobody who can
// take it out: a silent run with nobody at the keyboard ends in failure, and a person who keeps
// pressing OK is asked a bounded number of times.
TEST(UpdateFaults, TheDiscAndTrayLoopEndsWhenNobodyCanTakeTheDiscOut) {
  const auto program = StampedZelkor(
      "stuck-disc", {"--check-disc-tray", "--notice-level", "0", "--no-reboot-after-update"});
  const auto machine = MachineFile(
      "stuck-disc", Drive("D:\\", "ZA20", "disc = \"data\"\noperator_takes_disc = false"));

  RunOptions nobody = Launch(program, machine, {}, {"/S"});
  const ProgramRun silent = RunZelkor(nobody);
  ASSERT_FALSE(silent.timedOut) << silent.transcriptText.substr(0, 4000);
  EXPECT_EQ(silent.exitCode, 1) << silent.errors;
  const auto boxes = silent.events("box");
  ASSERT_EQ(boxes.size(), 1u) << "the box closed without a person ends the preparation";
  EXPECT_EQ(boxes[0]["text"].string, "Please remove the disc.");
  EXPECT_EQ(boxes[0]["source"].string, "no-input");
  EXPECT_FALSE(HasStatus(silent, "Programming"));

  std::vector<std::string> patient(60, "OK");
  patient.insert(patient.begin(), "Update");
  const ProgramRun person = RunZelkor(Launch(program, machine, patient));
  ASSERT_FALSE(person.timedOut);
  EXPECT_EQ(person.exitCode, 1) << person.errors;
  const auto asked = person.events("box");
  ASSERT_GE(asked.size(), 3u);
  EXPECT_LE(asked.size(), 12u) << "asked a bounded number of times, then the failure box";
  EXPECT_EQ(asked.back()["text"].string, kFailed);
  EXPECT_FALSE(HasStatus(person, "Programming"));
}

TEST(UpdateFaults, AnImageFileTooShortToBeFirmwareIsRefusedAtLoad) {
  const auto program = StampedZelkor("tiny-files", {"--no-reboot-after-update"});
  const auto machine = MachineFile("tiny-files", Drive("D:\\", "ZA20"));
  for (const std::size_t size : {16u, 17u, 31u, 32u, 65535u}) {
    SCOPED_TRACE(size);
    const auto file = ScenarioFolder() / ("tiny-" + std::to_string(size) + ".bin");
    {
      std::ofstream out(file, std::ios::binary);
      out << std::string(size - 16, '\x5A') << "ZELKOR-TRAILER01";
    }
    const ProgramRun run =
        RunZelkor(Launch(program, machine, {"Yes", "Update", "OK", "Close"}, {file.string()}));
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_TRUE(run.transcript.empty() || BoxTexts(run).empty()) << run.transcriptText;
    EXPECT_NE(run.errors.find(file.string()), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  }
}

}  // namespace
}  // namespace zelkor::testing
