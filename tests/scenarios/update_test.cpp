// Whole updates as users and operators run them: the drive ends up with the new firmware and
// says so, every edition asks what it asks, and the exit code tells how it went.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

std::vector<std::string> Dialogs(const ProgramRun& run) {
  std::vector<std::string> forms;
  for (const Json& dialog : run.events("dialog")) forms.push_back(dialog["form"].string);
  return forms;
}

TEST(Update, InteractiveEnglishUpdateLeavesTheDriveOnTheNewRevision) {
  const auto program = StampedZelkor("plain", {"--no-reboot-after-update"});
  const auto machine = MachineFile("plain", Drive("D:\\", "ZA20"));
  // Answers go, in order, to whatever the program asks next. The checks below expect exactly two
  // boxes among those prompts, the second being the success notice.
  const ProgramRun run = RunZelkor(Launch(program, machine, {"Yes", "Update", "OK", "Close"}));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const auto forms = run.events("form");
  ASSERT_FALSE(forms.empty());
  // The first form event shows the window before flashing, so it still carries the drive's ZA20
  // beside the image's ZA36. The last form event, checked at the end, must show ZA36 as the old
  // revision, which means the window read the drive again.
  EXPECT_EQ(forms.front()["texts"]["lblOldFW"].string, "ZA20");
  EXPECT_EQ(forms.front()["texts"]["lblNewFW"].string, "ZA36");
  EXPECT_TRUE(HasStatus(run, "Check Disc & Tray Status..."));
  EXPECT_TRUE(HasStatus(run, "Programming"));
  EXPECT_TRUE(HasStatus(run, "Inquiry ..."));
  EXPECT_TRUE(HasStatus(run, "Done."));
  const auto boxes = run.events("box");
  // Only the second of the two boxes is examined. It must be top-most and carry the Information
  // title.
  ASSERT_EQ(boxes.size(), 2u) << run.transcriptText;
  EXPECT_EQ(boxes[1]["text"].string, "Firmware has been updated successfully !");
  EXPECT_EQ(boxes[1]["title"].string, "Information");
  EXPECT_TRUE(boxes[1]["topMost"].boolean);
  // The drive, asked again, reports the revision of the firmware it now carries.
  const auto lines = LastDriveLines(run);
  ASSERT_EQ(lines.size(), 1u);
  // Address, letter, vendor and product stay as they were; only the trailing revision moved from
  // ZA20 to ZA36.
  EXPECT_EQ(lines[0], " 1-0-0-0 D:DVDRW   18X18X12X        ZA36");
  EXPECT_EQ(forms.back()["texts"]["lblOldFW"].string, "ZA36");
}

TEST(Update, DialogEditionAsksToEjectTheDiscAndOffersOnlyTheRestart) {
  const auto program = StampedZelkor("dialogs", {"--edition", "1"});
  const auto machine = MachineFile("dialogs", Drive("D:\\", "ZA20", "disc = \"data\""));
  // The data disc in the drive is what brings the TEjectDisc dialog between the confirmation and
  // the restart dialog. The order check below pins exactly these three dialogs.
  const ProgramRun run =
      RunZelkor(Launch(program, machine, {"OK", "Update", "Update", "OK", "Reboot"}));
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(Dialogs(run), (std::vector<std::string>{"TUpdateCfm", "TEjectDisc", "TRebootNURA"}))
      << run.transcriptText;
  EXPECT_EQ(run.events("dialog")[0]["texts"]["lblOldFW"].string, "ZA20");
  EXPECT_EQ(run.events("dialog")[0]["texts"]["lblNewFW"].string, "ZA36");
  // rfind(prefix, 0) == 0 is a starts-with test: the first box must begin with this text, whatever
  // follows.
  EXPECT_EQ(run.events("box")[0]["text"].string.rfind("Before updating the firmware", 0), 0u);
  const auto restarts = run.events("restart");
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_TRUE(restarts[0]["accepted"].boolean);
}

TEST(Update, StartEditionWarnsFirstAndOffersTheRestartDialog) {
  const auto program = StampedZelkor("start-edition", {"--edition", "3"});
  const auto machine = MachineFile("start-edition", Drive("D:\\", "ZA20"));
  // Edition 3 shows TfrmWarning first and TfrmRestart last. Answering "Later" to the restart must
  // leave no restart event, and the exit code stays 0.
  const ProgramRun run =
      RunZelkor(Launch(program, machine, {"Yes", "Start", "Update", "OK", "Later"}));
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(Dialogs(run), (std::vector<std::string>{"TfrmWarning", "TfrmRestart"}))
      << run.transcriptText;
  EXPECT_TRUE(run.events("restart").empty()) << "Later restarts nothing";
}

TEST(Update, UnattendedRunClosesItsOwnBoxesAndReportsRestartNeeded) {
  // Edition 7 with auto-start and notice level 0 needs nobody. Each "wait" only lets time pass,
  // and the one box and the TReboot dialog must both be closed by the program itself (source
  // "program").
  const auto program = StampedZelkor(
      "unattended", {"--edition", "7", "--notice-level", "0", "--auto-start", "--language", "2"});
  const auto machine = MachineFile("unattended", Drive("D:\\", "ZA20"));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"wait", "wait", "wait", "wait"}));
  // 3010 is checked twice: as the harness sees the process exit, through ExitCodeSeen, and as the
  // code carried by the last transcript event.
  EXPECT_EQ(run.exitCode, ExitCodeSeen(3010)) << run.errors << run.transcriptText;
  EXPECT_EQ(run.transcript.back()["code"].integer(), 3010);
  const auto boxes = run.events("box");
  ASSERT_EQ(boxes.size(), 1u) << run.transcriptText;
  EXPECT_EQ(boxes[0]["source"].string, "program");
  const auto dialogs = run.events("dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]["form"].string, "TReboot");
  // --language 2 gives the TReboot dialog its Japanese title. It must still close by itself.
  EXPECT_EQ(dialogs[0]["title"].string, "再起動警告");
  EXPECT_EQ(dialogs[0]["source"].string, "program") << "closed by itself, in Japanese too";
  EXPECT_TRUE(run.events("restart").empty());
}

TEST(Update, SilentSwitchFlashesARefusedDriveWithoutAnyDialog) {
  // --refuse-same meets a drive already on ZA36. Under /S it is flashed anyway: the Inquiry status
  // appears, no box is raised and no form event ever comes.
  const auto program =
      StampedZelkor("silent", {"--refuse-same", "--no-reboot-after-update", "--notice-level", "0"});
  const auto machine = MachineFile("silent", Drive("D:\\", "ZA36"));
  const ProgramRun run = RunZelkor(Launch(program, machine, {}, {"/S"}));
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(BoxTexts(run).empty()) << run.transcriptText;
  EXPECT_TRUE(HasStatus(run, "Inquiry ..."));
  EXPECT_TRUE(run.events("form").empty()) << "the window is never shown";
}

TEST(Update, AFailingDriveAmongTwoEndsTheAutomaticRunInFailure) {
  const auto program = StampedZelkor("two-drives", {"--auto-start", "--no-reboot-after-update"});
  const auto machine = MachineFile(
      "two-drives",
      Drive("D:\\", "ZA20") +
          Drive("E:\\", "ZA21",
                "[[drive.fault]]\nkind = \"fail\"\ncommand = \"write_buffer\"\ntimes = 1000000\n",
                2));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"Yes", "OK"}));
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  const auto boxes = run.events("box");
  ASSERT_EQ(boxes.size(), 2u) << run.transcriptText;
  EXPECT_EQ(boxes[1]["text"].string, "Unable to flash firmware. Please contact with your vendor !");
  EXPECT_EQ(boxes[1]["title"].string, "Error");
}

TEST(Update, AnImageFileOnTheCommandLineGoesToAnyDriveAsItIs) {
  const auto program = StampedZelkor("image-file", {"--no-reboot-after-update"});
  const auto machine = MachineFile("image-file", Drive("D:\\", "QB10"));
  // The command-line image carries ZC11 while the drive reports QB10. It is written as it is, and
  // the drive's line must end in ZC11.
  const auto image = SampleFirmware("ZC11");
  const ProgramRun run =
      RunZelkor(Launch(program, machine, {"Yes", "Update", "OK", "Close"}, {image.string()}));
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const auto lines = LastDriveLines(run);
  ASSERT_EQ(lines.size(), 1u) << run.transcriptText;
  // substr(size() - 4) takes the last four characters, the revision column.
  EXPECT_EQ(lines[0].substr(lines[0].size() - 4), "ZC11");
}

TEST(Update, AStampedImageTooShortToUnscrambleIsRefusedBeforeTheDriveIsTouched) {
  // A 32768-byte image stored plain in slot 1 is too short. --language 1 localizes every message,
  // so the absent status below is checked in the same language.
  const auto shortImage = SampleFirmware("ZA36", 32768);
  const auto program = StampedZelkor("short-image", {"--image", "1=" + shortImage.string(),
                                                     "--store", "1=plain", "--language", "1"});
  const auto machine = MachineFile("short-image", Drive("D:\\", "ZA20"));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"Yes", "cmdUpdate", "OK"}));
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  const auto texts = BoxTexts(run);
  // Two boxes: the second must be the localized message that the image is damaged and nothing was
  // written to the drive.
  ASSERT_EQ(texts.size(), 2u) << run.transcriptText;
  EXPECT_EQ(texts[1], "本程式內的韌體映像已損毀 (長度不足)。光碟機未被寫入任何資料。");
  EXPECT_FALSE(HasStatus(run, "寫入快閃記憶體"));
}

}  // namespace
}  // namespace zelkor::testing
