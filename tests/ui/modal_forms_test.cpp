// Modal forms: answer lines press their buttons, pick in their lists or close them; the modal
// result and the caller's answer come out as the dialogs of the program expect; the transcript
// records the dialog as the user saw it.
#include "ui_fixture.h"

namespace zelkor::ui::test {
namespace {

using ModalFormsTest = UiTest;

// Each case answers one dialog in order, and the script is built from the same cases. A button is
// found by its caption, with or without the ampersand and in any case, or by its control name.
TEST_F(ModalFormsTest, AnswersSetModalResultAndTheCallersAnswer) {
  struct Case {
    const char* line;
    ModalResult result;
    unsigned char answer;  // the caller starts it at 9
  };
  const Case cases[] = {
      {"Update", ModalResult::Ok, 1},        {"&update", ModalResult::Ok, 1},
      {"cmdCancel", ModalResult::Cancel, 0}, {"Cancel", ModalResult::Cancel, 0},
      {"close", ModalResult::Cancel, 9},  // the title bar leaves the answer alone
  };
  std::string script;
  for (const auto& c : cases) script += std::string(c.line) + "\n";
  start(script);
  // answer starts at 9, so an unchanged value shows that no button handler wrote it; the "close"
  // case keeps 9.
  for (const auto& c : cases) {
    unsigned char answer = 9;
    auto dialog = makeForm<QuestionForm>();
    dialog->answer = &answer;
    EXPECT_EQ(dialog->showModal(), c.result) << c.line;
    EXPECT_EQ(answer, c.answer) << c.line;
    // showModal hides the dialog before it returns.
    EXPECT_FALSE(dialog->visible());
  }
  // Every line was accepted, so nothing was reported.
  EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(ModalFormsTest, SelectRaisesTheListsChangeAndTheDialogEventShowsTheLastAnswer) {
  start("select 1\nUpdate\n");
  auto dialog = makeForm<QuestionForm>();
  // "select 1" moves the list, whose change handler rewrites Label1; then "Update" ends the dialog
  // with Ok.
  EXPECT_EQ(dialog->showModal(), ModalResult::Ok);
  EXPECT_EQ(dialog->cboDrives.itemIndex(), 1);
  // One dialog event is written when the dialog ends. It holds the last answer and the texts and
  // list state at that time; modalResult 1 is the Ok.
  const auto events = transcript.events("dialog");
  ASSERT_EQ(events.size(), 1u);
  const Json& e = events[0];
  EXPECT_EQ(e["form"].string, "TQuestion");
  EXPECT_EQ(e["title"].string, "Update Confirm ...");
  EXPECT_EQ(e["texts"]["Label1"].string, "chose E: second");
  EXPECT_EQ(e["buttons"].strings(), (std::vector<std::string>{"&Update", "Cancel"}));
  EXPECT_EQ(e["answer"].string, "Update");
  EXPECT_EQ(e["source"].string, "answers");
  EXPECT_EQ(e["modalResult"].integer(), 1);
  // controls[1] is the drive list, with its items and the selected index.
  const Json& list = e["controls"][1];
  EXPECT_EQ(list["name"].string, "cboDrives");
  EXPECT_EQ(list["items"].strings(), (std::vector<std::string>{"D: first", "E: second"}));
  EXPECT_EQ(list["selected"].integer(), 1);
}

TEST_F(ModalFormsTest, DisabledOrHiddenButtonsCannotBePressed) {
  start("Update\nCancel\n");
  auto dialog = makeForm<QuestionForm>();
  dialog->cmdOK.setEnabled(false);
  unsigned char answer = 9;
  dialog->answer = &answer;
  // The first line is refused and closes the dialog; the second is left for later.
  EXPECT_EQ(dialog->showModal(), ModalResult::Cancel);
  // The refused press ran no handler, so the answer keeps 9.
  EXPECT_EQ(answer, 9);
  EXPECT_NE(diagnostics.str().find("button \"Update\" is disabled"), std::string::npos)
      << diagnostics.str();
}

TEST_F(ModalFormsTest, CloseOnAWindowWithoutTitleBarButtonsIsAnErrorButStillCloses) {
  // "close" on a dialog with no title-bar buttons is reported. The dialog still ends with Cancel,
  // and the answer is untouched.
  start("close\n");
  auto dialog = makeForm<QuestionForm>();
  dialog->setBorderIcons(BorderIcons::none());
  unsigned char answer = 1;
  dialog->answer = &answer;
  EXPECT_EQ(dialog->showModal(), ModalResult::Cancel);
  EXPECT_EQ(answer, 1);
  EXPECT_NE(diagnostics.str().find("no close button"), std::string::npos) << diagnostics.str();
}

TEST_F(ModalFormsTest, CloseRequestFromTheProgramEndsTheDialogWithCancel) {
  // "wait" lets clock time pass, so the 3000 ms timer closes the dialog by its title, and the
  // event's source is "program".
  start("wait\n");
  Timer closer;
  closer.setInterval(3000);
  closer.onTimer = [&](Object&) {
    closer.setEnabled(false);
    app->closeWindowTitled("Update Confirm ...");
  };
  auto dialog = makeForm<QuestionForm>();
  dialog->setBorderIcons(BorderIcons::none());
  unsigned char answer = 1;
  dialog->answer = &answer;
  EXPECT_EQ(dialog->showModal(), ModalResult::Cancel);
  EXPECT_EQ(answer, 1);
  const Json e = transcript.events("dialog").at(0);
  EXPECT_EQ(e["answer"].string, "close");
  EXPECT_EQ(e["source"].string, "program");
}

TEST_F(ModalFormsTest, CloseQueryCanKeepTheDialogOpen) {
  start("close\nUpdate\n");
  auto dialog = makeForm<QuestionForm>();
  int queries = 0;
  // The first query refuses, so the "close" line leaves the dialog open. Closing after "Update" is
  // queried again and allowed, which makes two queries.
  dialog->onCloseQuery = [&](Object&, bool& canClose) { canClose = ++queries > 1; };
  EXPECT_EQ(dialog->showModal(), ModalResult::Ok);
  EXPECT_EQ(queries, 2);
}

TEST_F(ModalFormsTest, CloseKindButtonRunsItsHandlerAndClosesTheForm) {
  start("Later\n");
  auto dialog = makeForm<QuestionForm>();
  Button later{*dialog, "cmdRebootLater"};
  later.setKind(ButtonKind::Close);
  // A Close-kind button takes "&Close" as its caption; renaming it to "&Later" lets the answer
  // "Later" press it.
  EXPECT_EQ(later.caption(), "&Close");
  later.setCaption("&Later");
  bool clicked = false;
  later.onClick = [&](Object&) { clicked = true; };
  // Its handler runs and the form closes with Cancel.
  EXPECT_EQ(dialog->showModal(), ModalResult::Cancel);
  EXPECT_TRUE(clicked);
}

TEST_F(ModalFormsTest, UnansweredDialogClosesLikeItsTitleBar) {
  start();
  auto dialog = makeForm<QuestionForm>();
  unsigned char answer = 1;
  dialog->answer = &answer;
  // With no lines, the dialog closes as its title bar would: Cancel, the answer untouched, and
  // source "no-input".
  EXPECT_EQ(dialog->showModal(), ModalResult::Cancel);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(transcript.events("dialog").at(0)["source"].string, "no-input");
}

TEST_F(ModalFormsTest, FormsFreedOnCloseGoOnceTheQueuedMessagesHaveRun) {
  start();
  Form& owner = app->createForm<Form>("TMain");
  auto& child = owner.createOwnedForm<QuestionForm>(&owner);
  bool destroyed = false;
  child.onDestroy = [&](Object&) { destroyed = true; };
  child.onClose = [](Object&, CloseAction& action) { action = CloseAction::Free; };
  child.show();
  // With CloseAction::Free the form is not destroyed inside close(). Destruction waits for the
  // queued messages, which processMessages runs.
  child.close();
  EXPECT_FALSE(destroyed);
  app->processMessages();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(app->findWindow("Update Confirm ..."), nullptr);
}

// The please-wait window: shown, painted once, the work runs, then it is destroyed.
TEST_F(ModalFormsTest, AFormDestroyedWhileShownIsRecordedAsHidden) {
  start();
  int paints = 0;
  {
    // Destroyed at the end of this block while still shown.
    auto wait = makeForm<Form>("TShortMsg");
    wait->setCaption("Please wait...");
    wait->setFormStyle(FormStyle::StayOnTop);
    wait->onPaint = [&](Object&) { ++paints; };
    // show() queues a paint and repaint() paints at once, which is the one paint counted.
    wait->show();
    wait->repaint();
    EXPECT_EQ(app->findWindow("Please wait..."), wait.get());
  }
  app->processMessages();  // the paint queued by show() finds the window gone
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(app->findWindow("Please wait..."), nullptr);
  const auto forms = transcript.events("form");
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[0]["state"].string, "shown");
  // Destroying a shown form writes a "hidden" event for it.
  EXPECT_EQ(forms[1]["state"].string, "hidden");
  EXPECT_EQ(forms[1]["form"].string, "TShortMsg");
}

}  // namespace
}  // namespace zelkor::ui::test
