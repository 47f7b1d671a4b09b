// The message loop of a whole run: the main window is shown, and each time the program has
// nothing left to do it takes the next answer line for the window in front.
#include "ui_fixture.h"

namespace zelkor::ui::test {
namespace {

// Main window of the runs below: a drop-down list of two drives with the first selected, an update
// button that counts its presses and writes a status, a close button that ends the application,
// and a status label.
class MainForm : public Form {
 public:
  MainForm() : Form("TZelkorMain") {
    setCaption("Zelkor Firmware Updater");
    setBorderStyle(BorderStyle::Single);
    setBorderIcons(BorderIcons::systemMenuOnly());
    cboDrives.setStyle(ComboStyle::DropDownList);
    cboDrives.setItems({"D: DRIVE A 1.00", "E: DRIVE B 1.01"});
    cboDrives.setItemIndex(0);
    // Writes "selected " plus the new text, so the answer "select 1" leaves "selected E: DRIVE B
    // 1.01" in the label.
    cboDrives.onChange = [this](Object&) { lblMsg.setCaption("selected " + cboDrives.text()); };
    cmdUpdate.onClick = [this](Object&) {
      ++updates;
      lblMsg.setCaption("Programming");
    };
    cmdClose.setKind(ButtonKind::Close);
    cmdClose.setCaption("Close");
    // Terminating here is what ends run() when the Close answer is taken.
    cmdClose.onClick = [](Object&) { Application::current()->terminate(); };
    // As a status line, each caption set after this is recorded as a "status" event; the label's
    // starting text is not.
    lblMsg.setStatusLine(true);
  }

  int updates = 0;
  ComboBox cboDrives{*this, "cboDrives"};
  Button cmdUpdate{*this, "cmdUpdate", "&Update"};
  Button cmdClose{*this, "cmdClose"};
  Label lblMsg{*this, "lblMsg", "Message"};
};

class WizardForm : public Form {
 public:
  explicit WizardForm(Form* owner) : Form("TMainOV", owner) { setCaption("Wizard"); }
  Button btnNext{*this, "btnNext", "&Next >"};
};

using IdleAnswersTest = UiTest;

TEST_F(IdleAnswersTest, IdleWindowTakesAnswersInOrderAndRecordsWhatTheUserSaw) {
  start("select 1\nUpdate\nClose\n");
  MainForm& main = app->createForm<MainForm>();
  app->run();
  EXPECT_EQ(main.updates, 1);
  const auto forms = transcript.events("form");
  // One "shown" event for the main window, then one "idle" event per answer line: 1 + 3 = 4.
  ASSERT_EQ(forms.size(), 4u);
  EXPECT_EQ(forms[0]["state"].string, "shown");
  EXPECT_TRUE(forms[0]["closable"].boolean);
  std::vector<std::string> answers;
  for (std::size_t i = 1; i < forms.size(); ++i) {
    EXPECT_EQ(forms[i]["state"].string, "idle");
    EXPECT_EQ(forms[i]["form"].string, "TZelkorMain");
    answers.push_back(forms[i]["answer"].string);
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"select 1", "Update", "Close"}));
  // The program's exit report stays the last line: windows going with the application are not
  // events of the run.
  app->transcript().exit(0);
  app.reset();
  EXPECT_EQ(transcript.events().back()["event"].string, "exit");
  // forms[2] is the idle event that took "Update". Its texts are those shown before that answer
  // ran, so the label still holds the selection status.
  EXPECT_EQ(forms[2]["texts"]["lblMsg"].string, "selected E: DRIVE B 1.01");
  std::vector<std::string> statuses;
  for (const auto& s : transcript.events("status")) statuses.push_back(s["text"].string);
  EXPECT_EQ(statuses, (std::vector<std::string>{"selected E: DRIVE B 1.01", "Programming"}));
}

TEST_F(IdleAnswersTest, WithoutAnswersTheMainWindowIsClosedAndTheRunEnds) {
  // With no answer lines, the idle main window gets "close" from source "no-input", which ends the
  // run as its title bar would.
  start();
  MainForm& main = app->createForm<MainForm>();
  app->run();
  EXPECT_TRUE(app->terminated());
  EXPECT_EQ(main.updates, 0);
  const auto idle = transcript.events("form").back();
  EXPECT_EQ(idle["answer"].string, "close");
  EXPECT_EQ(idle["source"].string, "no-input");
}

TEST_F(IdleAnswersTest, CloseIsRefusedOnceTheSystemMenuHasNoCloseCommand) {
  start("close\n");
  MainForm& main = app->createForm<MainForm>();
  // After these two removals the menu has no Close command, as the next line checks. The "close"
  // answer is then refused with a diagnostic, and the run still ends.
  main.systemMenu().removeAt(5);
  main.systemMenu().removeAt(5);
  EXPECT_FALSE(main.systemMenu().hasClose());
  app->run();
  EXPECT_TRUE(app->terminated());
  EXPECT_NE(diagnostics.str().find("no close button"), std::string::npos) << diagnostics.str();
}

TEST_F(IdleAnswersTest, RunningTimersTickBeforeTheNextAnswerIsTaken) {
  start("Update\nClose\n");
  MainForm& main = app->createForm<MainForm>();
  // One that acts once by itself, and a poll that never stops (as the wizard's).
  Timer once;
  // Due after 3000 ms of clock time, this timer fires before the "Update" answer is taken, as the
  // texts of that idle event show.
  once.setInterval(3000);
  once.onTimer = [&](Object&) {
    once.setEnabled(false);
    main.lblMsg.setCaption("ticked");
  };
  int polls = 0;
  Timer poll;
  // This timer is never disabled, so it keeps firing for the whole run; at least two ticks show it
  // ran between answers.
  poll.onTimer = [&](Object&) { ++polls; };
  app->run();
  EXPECT_GE(polls, 2);
  const auto forms = transcript.events("form");
  ASSERT_GE(forms.size(), 2u);
  EXPECT_EQ(forms[1]["answer"].string, "Update");
  EXPECT_EQ(forms[1]["texts"]["lblMsg"].string, "ticked");
}

TEST_F(IdleAnswersTest, AnswersThatChangeNothingStillLetTheNextLineBeTaken) {
  // The list already shows line 0, and its change handler writes the status it already has.
  start("select 0\nselect 0\nwait\nUpdate\n");
  MainForm& main = app->createForm<MainForm>();
  // Matches what the change handler would write, so selecting item 0 again changes nothing on
  // screen.
  main.lblMsg.setCaption("selected D: DRIVE A 1.00");
  app->run();
  EXPECT_EQ(main.updates, 1);
  std::vector<std::string> answers;
  for (const auto& f : transcript.events("form"))
    if (f["state"].string == "idle") answers.push_back(f["answer"].string);
  // Every line is still taken in turn, "wait" included. Once the lines run out, the loop adds a
  // "close" from no input.
  EXPECT_EQ(answers, (std::vector<std::string>{"select 0", "select 0", "wait", "Update", "close"}));
}

TEST_F(IdleAnswersTest, FirstPaintCanHandTheRunToAnotherWindow) {
  start("Next >\n");
  MainForm& main = app->createForm<MainForm>();
  bool next = false;
  // The first paint hides the main window and shows an owned wizard, so the run goes on with the
  // wizard as the window in front.
  main.onPaint = [&](Object&) {
    main.hide();
    auto& wizard = main.createOwnedForm<WizardForm>(&main);
    wizard.btnNext.onClick = [&](Object&) {
      next = true;
      app->terminate();
    };
    wizard.show();
  };
  app->run();
  EXPECT_TRUE(next);
  const auto forms = transcript.events("form");
  // Main shown, main hidden, the wizard's event, then the idle wizard taking "Next >", whose
  // handler terminates.
  ASSERT_EQ(forms.size(), 4u);
  EXPECT_EQ(forms[1]["form"].string, "TZelkorMain");
  EXPECT_EQ(forms[1]["state"].string, "hidden");
  EXPECT_EQ(forms[2]["form"].string, "TMainOV");
  EXPECT_EQ(forms[3]["state"].string, "idle");
  EXPECT_EQ(forms[3]["answer"].string, "Next >");
}

TEST_F(IdleAnswersTest, AWindowThatFreesItselfOnCloseEndsTheRunWithoutComplaint) {
  start();
  MainForm& main = app->createForm<MainForm>();
  main.onPaint = [&](Object&) {
    // Cleared so that any later paint of the main window does not create a second wizard.
    main.onPaint = nullptr;
    main.hide();
    // As the wizard: no close button, freed when closed, and its end is the program's.
    auto& wizard = main.createOwnedForm<WizardForm>(&main);
    wizard.setBorderIcons(BorderIcons::none());
    wizard.onClose = [](Object&, CloseAction& action) { action = CloseAction::Free; };
    wizard.onDestroy = [](Object&) { Application::current()->terminate(); };
    wizard.show();
  };
  app->run();
  EXPECT_TRUE(app->terminated());
  const auto forms = transcript.events("form");
  ASSERT_GE(forms.size(), 2u);
  // With no answers the wizard gets "close" from no input. Being freed, its destruction terminates
  // the run and its last event is "hidden"; nothing is reported, although it has no close button.
  EXPECT_EQ(forms[forms.size() - 2]["source"].string, "no-input");
  EXPECT_EQ(forms.back()["state"].string, "hidden");
  EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(IdleAnswersTest, TerminateBeforeRunEndsWithoutShowingTheMainForm) {
  start("Update\n");
  MainForm& main = app->createForm<MainForm>();
  // Terminated before run(), so the main form is never shown and no form event is written.
  app->terminate();
  app->run();
  EXPECT_FALSE(main.visible());
  EXPECT_TRUE(transcript.events("form").empty());
}

TEST_F(IdleAnswersTest, NothingShownAndNothingRunningEndsTheRun) {
  start();
  app->createForm<MainForm>();
  // Nothing is shown and no timer is running, which leaves the loop nothing to wait for. The run
  // ends with a diagnostic.
  app->setShowMainForm(false);
  app->run();
  EXPECT_TRUE(app->terminated());
  EXPECT_NE(diagnostics.str().find("no window is shown"), std::string::npos) << diagnostics.str();
}

}  // namespace
}  // namespace zelkor::ui::test
