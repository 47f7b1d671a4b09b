// The wizard edition: the pages from the welcome to the restart with the re-check registered,
// and the re-check run after the restart, which compares the drive's revision with the one the
// update was to give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

const char* const kWelcome = "Welcome to the Ostrevan firmware update program.";
const char* const kComplete = "Firmware update complete.";
const char* const kSuccess = "The firmware update was successful.";
const char* const kFailure = "Firmware update failed.";
const char* const kCancelQuestion = "Cancel the Firmware update ?";

std::filesystem::path Wizard() {
  // Every drive is listed, so that the list can hold one the main window would not update.
  static const auto program =
      StampedZelkor("wizard", {"--edition", "2", "--notice-level", "0", "--no-reboot-after-update",
                               "--no-list-matched-only"});
  return program;
}

// The wizard's form events (shown, and idle: as the wizard was when an answer came).
std::vector<Json> WizardStates(const ProgramRun& run) {
  std::vector<Json> states;
  for (const Json& form : run.events("form"))
    if (form["form"].string == "TMainOV" && form.has("controls")) states.push_back(form);
  return states;
}

const Json& ControlOf(const Json& form, const std::string& name) {
  for (const Json& control : form["controls"].array)
    if (control["name"].string == name) return control;
  throw std::runtime_error("no control " + name);
}

bool Visible(const Json& form, const std::string& name) {
  return ControlOf(form, name)["visible"].boolean;
}

std::string Message(const Json& form) {
  return ControlOf(form, "lblMessage")["text"].string;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

TEST(Wizard, WholeRunUpdatesTheDriveRegistersTheRecheckAndAsksForTheRestart) {
  const auto sandbox = ScenarioFolder() / "wizard-sandbox";
  const auto machine = MachineFile(
      "wizard", "[store]\nsandbox = \"" + sandbox.string() + "\"\n\n" + Drive("D:\\", "ZA20"));
  // "wait" lets the wizard's one-second poll see the completed update before Shut Down.
  const ProgramRun run =
      RunZelkor(Launch(Wizard(), machine, {"Next>", "Next>", "Yes", "wait", "Shut Down"}));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcriptText;

  // The main window made way for the wizard at its first paint.
  const auto forms = run.events("form");
  ASSERT_GE(forms.size(), 3u);
  EXPECT_EQ(forms[0]["form"].string, "TZelkorMain");
  EXPECT_EQ(forms[1]["form"].string + forms[1]["state"].string, "TZelkorMainhidden");

  const auto states = WizardStates(run);
  ASSERT_EQ(states.size(), 5u) << run.transcriptText;
  const Json& welcome = states[0];
  EXPECT_EQ(welcome["state"].string, "shown");
  EXPECT_EQ(welcome["title"].string, "Zelkor sample update");
  EXPECT_FALSE(welcome["closable"].boolean);
  EXPECT_TRUE(StartsWith(Message(welcome), kWelcome));
  EXPECT_EQ(welcome["texts"]["lblVersion"].string, "v2.1.2d Aug 18 2004");
  EXPECT_EQ(welcome["buttons"].strings(), (std::vector<std::string>{"<&Back", "&Next>", "Cancel"}));
  EXPECT_FALSE(ControlOf(welcome, "btnBack")["enabled"].boolean);
  for (const char* picture : {"imgLogo1", "imgLogo2", "imgLogo3"})
    EXPECT_TRUE(Visible(welcome, picture)) << picture;
  EXPECT_FALSE(Visible(welcome, "cboDrives"));

  const Json& select = states[2];  // as it was when the second Next came
  EXPECT_TRUE(StartsWith(Message(select), "Select the supported Ostrevan drive"));
  EXPECT_EQ(select["texts"]["cboDrives"].string, " 1-0-0-0 D:DVDRW   18X18X12X        ZA20");
  EXPECT_EQ(select["texts"]["lblOldFW"].string, "ZA20");
  EXPECT_EQ(select["texts"]["lblNewFW"].string, "ZA36");
  EXPECT_TRUE(ControlOf(select, "btnNext")["enabled"].boolean);

  const auto boxes = run.events("box");
  ASSERT_EQ(boxes.size(), 1u) << run.transcriptText;
  EXPECT_EQ(boxes[0]["type"].string, "question");
  EXPECT_EQ(boxes[0]["text"].string,
            "The firmware of the selected drive will now be updated to version ZA36.\n\n"
            "Continue with the update ?");
  EXPECT_TRUE(HasStatus(run, "Programming"));
  EXPECT_TRUE(HasStatus(run, "Done."));

  // Page 4: only Shut Down, the bar full as the main window's.
  const Json& shutDown = states.back();
  EXPECT_TRUE(StartsWith(Message(shutDown), kComplete));
  EXPECT_EQ(shutDown["buttons"].strings(), std::vector<std::string>{"&Shut Down"});
  const Json& bar = ControlOf(shutDown, "pbar");
  EXPECT_TRUE(bar["visible"].boolean);
  EXPECT_EQ(bar["position"].integer(), 360);
  EXPECT_EQ(bar["max"].integer(), 360);

  const auto restarts = run.events("restart");
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_TRUE(restarts[0]["accepted"].boolean);

  // The machine keeps its registry in its sandbox: the run-once entry is there after the run,
  // with the program's path quoted.
  std::stringstream text;
  text << std::ifstream(sandbox / "registry").rdbuf();
  std::string path = ProgramPathAsSeen(Wizard());
  // The file doubles each backslash.
  for (std::size_t at = 0; (at = path.find('\\', at)) != std::string::npos; at += 2)
    path.insert(at, 1, '\\');
  const std::string expected = "s OVFWUpdate=\"" + path + "\" /OVCHECK 0 ZA36";
  EXPECT_NE(text.str().find(expected), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("RunOnce]"), std::string::npos) << text.str();
}

TEST(Wizard, RecheckComparesTheDrivesRevisionWithTheExpectedOne) {
  struct Case {
    std::string name;
    std::string driveRevision;
    std::vector<std::string> arguments;
    bool success;
    bool memoShown;
    std::vector<std::string> memo;
  };
  const std::vector<std::string> mismatch = {"The firmware version reported by the drive ZA20 does",
                                             "not match the expected version(ZA36)."};
  const Case cases[] = {
      // The expected revision is read without its blanks.
      {"flashed", "ZA36", {"/OVCHECK", "0", " ZA36 "}, true, false, {}},
      {"kept-old", "ZA20", {"/OVCHECK", "0", "ZA36"}, false, true, mismatch},
      // One drive is listed: position 1 names none, and the memo stays hidden.
      {"beyond-list", "ZA20", {"/OVCHECK", "1", "ZA36"}, false, false, mismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto machine = MachineFile("recheck-" + c.name, Drive("D:\\", c.driveRevision));
    const ProgramRun run = RunZelkor(Launch(Wizard(), machine, {"Finished"}, c.arguments));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const auto states = WizardStates(run);
    ASSERT_EQ(states.size(), 2u) << run.transcriptText;
    const Json& result = states.back();
    EXPECT_EQ(result["answer"].string, "Finished");
    EXPECT_TRUE(StartsWith(Message(result), c.success ? kSuccess : kFailure));
    EXPECT_EQ(Visible(result, "imgCheck"), c.success);
    EXPECT_EQ(Visible(result, "imgRedx"), !c.success);
    EXPECT_EQ(ControlOf(result, "imgCheck")["picture"].string, "check");
    EXPECT_EQ(Visible(result, "memShowMsg"), c.memoShown);
    EXPECT_EQ(ControlOf(result, "memShowMsg")["lines"].strings(), c.memo);
    EXPECT_EQ(result["buttons"].strings(),
              (std::vector<std::string>{"<&Back", "&Finished", "Cancel"}));
    EXPECT_FALSE(ControlOf(result, "btnCancel")["enabled"].boolean);
    EXPECT_TRUE(run.events("box").empty());
  }
}

TEST(Wizard, ARecheckCommandLineThatCannotBeReadEndsTheRun) {
  const auto machine = MachineFile("recheck-unread", Drive("D:\\", "ZA20"));
  // The switch is exact: in lower case the three arguments are file names that do not exist.
  const ProgramRun lower = RunZelkor(Launch(Wizard(), machine, {}, {"/ovcheck", "0", "ZA36"}));
  EXPECT_EQ(lower.exitCode, 1);
  EXPECT_NE(lower.errors.find("\"/ovcheck\" names no existing file"), std::string::npos)
      << lower.errors;
  EXPECT_TRUE(lower.events("form").empty()) << lower.transcriptText;

  // A position that is no decimal number reaches the standard exception display.
  const ProgramRun bad = RunZelkor(Launch(Wizard(), machine, {"OK"}, {"/OVCHECK", "1x", "ZA36"}));
  EXPECT_EQ(bad.exitCode, 1);
  const auto boxes = bad.events("box");
  ASSERT_EQ(boxes.size(), 1u) << bad.transcriptText;
  EXPECT_EQ(boxes[0]["type"].string, "error");
  EXPECT_EQ(boxes[0]["title"].string, "Zelkor");
  EXPECT_EQ(boxes[0]["text"].string, "'1x' is not a valid integer value.");
  EXPECT_TRUE(WizardStates(bad).empty()) << bad.transcriptText;
}

TEST(Wizard, NextFollowsTheMainWindowsUpdateButtonForTheSelectedDrive) {
  // The second drive is no drive this release is for: the main window would not update it.
  const auto machine = MachineFile(
      "wizard-refused", Drive("D:\\", "ZA20") + Drive("E:\\", "ZA20", "product = \"OTHER\"", 2));
  const ProgramRun run =
      RunZelkor(Launch(Wizard(), machine, {"Next>", "select 1", "select 0", "Cancel", "Yes"}));
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const auto states = WizardStates(run);
  ASSERT_EQ(states.size(), 5u) << run.transcriptText;
  // As the wizard was when "select 0" came (the other drive chosen), then when Cancel came.
  EXPECT_EQ(ControlOf(states[3], "cboDrives")["selected"].integer(), 1);
  EXPECT_FALSE(ControlOf(states[3], "btnNext")["enabled"].boolean);
  EXPECT_EQ(ControlOf(states[4], "cboDrives")["selected"].integer(), 0);
  EXPECT_TRUE(ControlOf(states[4], "btnNext")["enabled"].boolean);
  EXPECT_FALSE(HasStatus(run, "Programming"));
}

TEST(Wizard, CancelAsksFirstOnTheWelcomeAndSelectPages) {
  struct Case {
    std::string name;
    std::vector<std::string> answers;
    std::size_t questions;
  };
  const Case cases[] = {
      {"welcome", {"Cancel", "Yes"}, 1},
      {"select", {"Next>", "Cancel", "Yes"}, 1},
      // No keeps the wizard where it was.
      {"declined", {"Cancel", "No", "Next>", "Cancel", "Yes"}, 2},
  };
  const auto machine = MachineFile("wizard-cancel", Drive("D:\\", "ZA20"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = RunZelkor(Launch(Wizard(), machine, c.answers));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const auto boxes = run.events("box");
    ASSERT_EQ(boxes.size(), c.questions) << run.transcriptText;
    for (const Json& box : boxes) {
      EXPECT_EQ(box["type"].string, "question");
      EXPECT_EQ(box["text"].string, kCancelQuestion);
    }
    EXPECT_EQ(boxes.back()["answer"].string, "Yes");
    EXPECT_FALSE(HasStatus(run, "Check Disc & Tray Status..."));
    EXPECT_TRUE(run.events("restart").empty());
  }
}

TEST(Wizard, ARefusedRestartIsReportedAndTheWizardStaysOnShutDown) {
  const auto machine =
      MachineFile("wizard-no-restart", "[restart]\naccept = false\n\n" + Drive("D:\\", "ZA20"));
  const ProgramRun run =
      RunZelkor(Launch(Wizard(), machine, {"Next>", "Next>", "Yes", "wait", "Shut Down", "OK"}));
  ASSERT_FALSE(run.timedOut);
  const auto restarts = run.events("restart");
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_FALSE(restarts[0]["accepted"].boolean);
  const auto boxes = run.events("box");
  ASSERT_EQ(boxes.size(), 2u) << run.transcriptText;
  EXPECT_EQ(boxes[1]["type"].string, "warning");
  EXPECT_EQ(boxes[1]["text"].string,
            "The application was unable to reboot the computer. Please reboot your computer "
            "manually.");
  // With no answer left the wizard, still on its Shut Down page, is closed.
  const auto states = WizardStates(run);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back()["source"].string, "no-input");
  EXPECT_TRUE(StartsWith(Message(states.back()), kComplete));
  EXPECT_EQ(states.back()["buttons"].strings(), std::vector<std::string>{"&Shut Down"});
}

}  // namespace
}  // namespace zelkor::testing
