// The restart dialogs: the "now" buttons ask the system for a forced restart and close the
// dialog whatever the answer; "later" closes without one; TRebootNURA cannot be declined.
#include "dialogs_fixture.h"

namespace zelkor::dialogs::test {
namespace {

using RestartTest = DialogTest;

// Each answer line is either a caption in the applied language or a control name such as
// "cmdRebootNow". The line "close" uses the title bar. A request is expected only from the "now"
// buttons, and those rows give Yes.
TEST_F(RestartTest, NowButtonsAskForTheRestartLaterButtonsDoNot) {
  struct Case {
    Kind kind;
    std::int32_t language;  // -1: no language operation
    const char* line;
    int requests;
    ui::ModalResult result;
  };
  const Case cases[] = {
      {Kind::Reboot, -1, "Now", 1, ui::ModalResult::Yes},
      {Kind::Reboot, -1, "Later", 0, ui::ModalResult::Cancel},
      {Kind::Reboot, 0, "cmdRebootNow", 1, ui::ModalResult::Yes},
      {Kind::Reboot, 2, "いま", 1, ui::ModalResult::Yes},
      {Kind::Reboot, 1, "稍後", 0, ui::ModalResult::Cancel},
      {Kind::RebootNURA, 1, "重新啟動", 1, ui::ModalResult::Yes},
      {Kind::RebootNURA, -1, "Reboot", 1, ui::ModalResult::Yes},
      {Kind::Restart, -1, "Restart", 1, ui::ModalResult::Yes},
      {Kind::Restart, -1, "Later", 0, ui::ModalResult::Cancel},
      {Kind::Restart, -1, "close", 0, ui::ModalResult::Cancel},
  };
  for (const Case& c : cases) {
    // Every row gets a new application and new facts, so restartRequests starts at zero and the
    // observer belongs to this row.
    Begin(std::string(c.line) + "\n");
    std::vector<bool> accepted;
    facts->setRestartObserver([&](bool ok) { accepted.push_back(ok); });
    auto form = Make(c.kind);
    if (c.language >= 0) Apply(*form, c.language);
    const std::string where = std::string(NameOf(c.kind)) + " " + c.line;
    EXPECT_EQ(form->showModal(), c.result) << where;
    EXPECT_EQ(facts->restartRequests(), c.requests) << where;
    // The observer records one entry per answer from the system, so the row expects exactly
    // requests entries, each of them true.
    EXPECT_EQ(accepted, std::vector<bool>(c.requests, true)) << where;
    EXPECT_FALSE(form->visible()) << where;
    EXPECT_EQ(diagnostics.str(), "") << where;
  }
}

// Three failures are covered: the system refuses, WinNT lacks the privilege, and the Win9x family
// refuses. Each reboot kind must still return Yes, show no message box and write nothing to
// diagnostics.
TEST_F(RestartTest, ARefusedRestartIsNotReported) {
  struct Case {
    const char* what;
    platform::OsFamily family;
    bool shutdownPrivilege;
    bool accept;
    int requests;  // restart requests that reach the system
  };
  const Case cases[] = {
      {"restart refused", platform::OsFamily::WinNT, true, false, 1},
      // Without the privilege the request is not even sent.
      {"privilege refused", platform::OsFamily::WinNT, false, true, 0},
      {"9x family refuses", platform::OsFamily::Win9x, false, false, 1},
  };
  for (const Kind kind : {Kind::Reboot, Kind::RebootNURA, Kind::Restart}) {
    for (const Case& c : cases) {
      // These settings must come before Begin, because Begin builds the facts from os, user and
      // restart. Each case sets all three, so nothing carries over from the previous case.
      os.family = c.family;
      user.shutdownPrivilege = c.shutdownPrivilege;
      restart.accept = c.accept;
      // The answer names the "now" button: cmdRebootNURANow for TRebootNURA and cmdRebootNow for
      // the other two kinds.
      Begin("cmdReboot" + std::string(kind == Kind::RebootNURA ? "NURANow" : "Now") + "\n");
      auto form = Make(kind);
      const std::string where = std::string(NameOf(kind)) + " " + c.what;
      EXPECT_EQ(form->showModal(), ui::ModalResult::Yes) << where;
      EXPECT_EQ(facts->restartRequests(), c.requests) << where;
      EXPECT_TRUE(transcript.events("box").empty()) << where;
      EXPECT_EQ(diagnostics.str(), "") << where;
    }
  }
}

// TRebootNURA offers only the "Reboot" button and no close button. A "close" answer is refused
// with a diagnostic, and no restart is requested.
TEST_F(RestartTest, TheNuraDialogOffersNoWayToDecline) {
  Begin("close\n");
  auto form = ui::makeForm<TRebootNURA>(owner, *facts);
  EXPECT_FALSE(form->closableByUser());
  form->showModal();
  const auto e = transcript.events("dialog").back();
  EXPECT_EQ(e["buttons"].strings(), std::vector<std::string>{"Reboot"});
  EXPECT_FALSE(e["closable"].boolean);
  // An attempt to close it by the title bar is refused (the test run then closes it anyway).
  EXPECT_NE(diagnostics.str().find("no close button"), std::string::npos) << diagnostics.str();
  EXPECT_EQ(facts->restartRequests(), 0);
}

// Unattended: the automatic close by title after three seconds ends TReboot without a restart.
TEST_F(RestartTest, AutomaticCloseByTitleLeavesTheComputerRunning) {
  // With "wait" nobody answers, so the dialog stays open until the timer closes the window by its
  // title. That close must give Cancel and request no restart.
  Begin("wait\n");
  ui::Timer closer;
  closer.setInterval(3000);
  closer.onTimer = [&](ui::Object&) {
    closer.setEnabled(false);
    app->closeWindowTitled("Reboot Warning");
  };
  auto form = ui::makeForm<TReboot>(owner, *facts);
  // The English texts are applied so that the window carries the title the closer looks for.
  form->ApplyLanguage(0);
  EXPECT_EQ(form->showModal(), ui::ModalResult::Cancel);
  EXPECT_EQ(facts->restartRequests(), 0);
}

TEST_F(RestartTest, RebootDialogsCentreOnTheMainWindow) {
  // There is one answer line per dialog, in order: "Later" for TReboot and "Reboot" for
  // TRebootNURA.
  Begin("Later\nReboot\n");
  owner->setClientSize(494, 140);
  owner->setPlace(100, 50);
  for (const Kind kind : {Kind::Reboot, Kind::RebootNURA}) {
    auto form = Make(kind);
    form->showModal();
    // Integer division truncates. Owner left 100, owner width 500 and form width 301 give 100 + 99
    // = 199.
    EXPECT_EQ(form->left(), owner->left() + (owner->width() - form->width()) / 2) << NameOf(kind);
    EXPECT_EQ(form->top(), owner->top() + (owner->height() - form->height()) / 2) << NameOf(kind);
  }
}

}  // namespace
}  // namespace zelkor::dialogs::test
