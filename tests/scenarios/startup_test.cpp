// Every way start-up can end, in each language: the report the user sees (or none) and the exit
// code, and that no update starts after such an end.
#include <gtest/gtest.h>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

struct StartupCase {
  const char* what;
  std::vector<std::string> settings;  // stamped on top of the sample release
  std::string machine;                // machine file body
  std::vector<std::string> arguments;
  std::vector<std::string> answers;
  // The report by language (English, Traditional Chinese, Japanese): a box text or a dialog
  // form name; empty: no report at all.
  std::array<std::string, 3> report;
  std::string title;  // of the box, when it is one (English runs)
  int exitCode;
};

const std::string kOneDrive = Drive("D:\\", "ZA20");

std::vector<StartupCase> Cases() {
  return {
      {"battery low without mains power",
       {"--check-battery"},
       "[power]\nac = \"offline\"\nbattery = \"low\"\n" + kOneDrive,
       {},
       {},
       {"The electric consumption of the battery is insufficient, please use AC power !",
        "電池電量不足，請使用 AC 電源 !",
        "The electric consumption of the battery is insufficient, please use AC power !"},
       "Warning",
       1},
      {"no firmware in the executable",
       {"--image-count", "0"},
       kOneDrive,
       {},
       {},
       {"No F/W in executable !", "執行檔並無韌體檔案存在 !",
        "EXE FILEにファムウェアが見つかりません。"},
       "Error",
       1},
      {"kernel driver that the system refuses to open",
       {"--kernel-driver"},
       "[kernel_driver]\nopen = \"denied\"\n" + kOneDrive,
       {},
       {},
       {"Access denied ! You must have administrator privilege to flash drives.",
        "存取遭拒 ! 您必須具有管理者權限才能更新光碟機韌體", "TInvalidUser"},
       "Error ...",
       1},
      {"user without administrator rights",
       {},
       "[user]\nadministrator = false\n" + kOneDrive,
       {},
       {"OK"},
       {"Access denied ! You must have administrator privilege to flash drives.",
        "存取遭拒 ! 您必須具有管理者權限才能更新光碟機韌體", "TInvalidUser"},
       "Error ...",
       1},
      {"no drive that the release admits",
       {},
       Drive("D:\\", "YA34"),
       {},
       {},
       {"No matched drive detected !\nThis utility is only for DVDRW 18X18X12X drive.\n\n"
        "Detected drives :\n",
        "找不到符合條件的光碟機 !\n這個更新程式只適用於 DVDRW 18X18X12X 這個型號的光碟機.\n\n"
        "Detected drives :\n",
        "正しいドライブが見つかりません。このアップデートプログラムは DVDRW 18X18X12X "
        "ドライブにしか使用できません。\n\n下記のドライブが見付かりました。\n"},
       "Error",
       1},
      {"an image file that does not exist",
       {},
       kOneDrive,
       {"/S", "missing.bin"},
       {},
       {"", "", ""},
       "",
       1},
      {"notice not confirmed",
       {"--notice-level", "2"},
       kOneDrive,
       {},
       {"No"},
       {"", "", ""},  // checked below: the notice itself is the only box
       "Warning",
       0},
  };
}

TEST(Startup, EachEndReportsInTheSelectedLanguageAndStartsNothing) {
  int index = 0;
  for (const StartupCase& c : Cases()) {
    for (int language = 0; language < 3; ++language) {
      SCOPED_TRACE(std::string(c.what) + ", language " + std::to_string(language));
      std::vector<std::string> settings = c.settings;
      settings.insert(settings.end(), {"--language", std::to_string(language)});
      const auto program = StampedZelkor("startup", settings);
      const auto machine = MachineFile("startup-" + std::to_string(index), c.machine);
      const ProgramRun run = RunZelkor(Launch(program, machine, c.answers, c.arguments));
      ASSERT_FALSE(run.timedOut);
      EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
      EXPECT_TRUE(run.events("form").empty()) << "the window is never shown";
      for (const Json& status : run.events("status")) {
        EXPECT_EQ(status["text"].string.find("Programming"), std::string::npos);
      }
      const auto texts = BoxTexts(run);
      if (std::string(c.what) == "notice not confirmed") {
        ASSERT_EQ(texts.size(), 1u) << run.transcriptText;
        EXPECT_NE(texts[0].find("3> "), std::string::npos) << "notice level 2 has three items";
        continue;
      }
      const std::string& report = c.report[std::size_t(language)];
      if (report.empty()) {
        EXPECT_TRUE(texts.empty()) << run.transcriptText;
        continue;
      }
      ASSERT_EQ(texts.size(), 1u) << run.transcriptText;
      // The no-match report ends with the list of the drives that were found.
      EXPECT_EQ(texts[0].substr(0, report.size()), report);
      if (language == 0 && !run.events("box").empty()) {
        EXPECT_EQ(run.events("box")[0]["title"].string, c.title);
      }
    }
    ++index;
  }
}

TEST(Startup, UnattendedBoxesCloseThemselvesAndTheExitCodeIs259) {
  const auto program =
      StampedZelkor("unattended-startup", {"--edition", "7", "--notice-level", "1"});
  const auto machine = MachineFile("unattended-startup", Drive("D:\\", "ZA20"));
  // Nobody answers: "wait" lets the program's own three-second close come first.
  const ProgramRun run = RunZelkor(Launch(program, machine, {"wait", "wait", "wait"}));
  // A Linux process status holds 8 bits: 259 arrives there as its low byte; a Windows parent
  // gets it whole. The transcript has it whole.
  EXPECT_EQ(run.exitCode, ExitCodeSeen(259)) << run.errors;
  EXPECT_EQ(run.transcript.back()["code"].integer(), 259);
  const auto boxes = run.events("box");
  ASSERT_EQ(boxes.size(), 1u) << run.transcriptText;
  EXPECT_EQ(boxes[0]["title"].string, "Warning");
  EXPECT_EQ(boxes[0]["source"].string, "program") << "closed by the automatic close";
  EXPECT_EQ(boxes[0]["result"].integer(), 2);
}

}  // namespace
}  // namespace zelkor::testing
