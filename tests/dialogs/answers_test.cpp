// The question dialogs write the caller's answer: the go-on button 1, the stop button 0, each
// only when the caller gave an answer byte; closing any other way leaves the byte as it was.
#include "dialogs_fixture.h"

namespace zelkor::dialogs::test {
namespace {

using AnswersTest = DialogTest;

void SetAnswer(ui::Form& form, std::uint8_t* answer) {
  if (auto* d = dynamic_cast<TUpdateCfm*>(&form)) d->setAnswer(answer);
  if (auto* d = dynamic_cast<TShowMsg*>(&form)) d->setAnswer(answer);
  if (auto* d = dynamic_cast<TEjectDisc*>(&form)) d->setAnswer(answer);
  if (auto* d = dynamic_cast<TfrmWarning*>(&form)) d->setAnswer(answer);
}

struct Question {
  Kind kind;
  const char* goOn;  // answer line that presses the go-on button
  const char* stop;
  bool closable;  // has a close button in its title bar
};
const Question kQuestions[] = {
    {Kind::UpdateCfm, "Update", "Cancel", false},
    {Kind::ShowMsg, "Yes", "No", true},
    {Kind::EjectDisc, "OK", "Cancel", true},
    {Kind::Warning, "Update", "Cancel", true},
};

TEST_F(AnswersTest, GoOnWritesOneStopWritesZeroOtherClosesLeaveTheAnswer) {
  for (const Question& q : kQuestions) {
    struct Case {
      std::string line;  // empty: nobody answers, so the dialog closes as by its title bar
      std::uint8_t initial;
      std::uint8_t expected;
    };
    std::vector<Case> cases = {
        {q.goOn, 7, 1},
        {q.stop, 7, 0},
        {"", 1, 1},
        {"", 0, 0},
    };
    if (q.closable) {
      cases.push_back({"close", 1, 1});
      cases.push_back({"close", 0, 0});
    }
    for (const Case& c : cases) {
      Begin(c.line.empty() ? "" : c.line + "\n");
      auto form = Make(q.kind);
      std::uint8_t answer = c.initial;
      SetAnswer(*form, &answer);
      form->showModal();
      const std::string where = std::string(NameOf(q.kind)) + " \"" + c.line + "\"";
      EXPECT_EQ(answer, c.expected) << where;
      EXPECT_FALSE(form->visible()) << where;
      EXPECT_EQ(diagnostics.str(), "") << where;
    }
  }
}

TEST_F(AnswersTest, WithoutAnAnswerByteTheButtonsOnlyClose) {
  for (const Question& q : kQuestions) {
    for (const char* line : {q.goOn, q.stop}) {
      Begin(std::string(line) + "\n");
      auto form = Make(q.kind);
      form->showModal();
      EXPECT_FALSE(form->visible()) << NameOf(q.kind) << " " << line;
      const auto dialogs = transcript.events("dialog");
      ASSERT_FALSE(dialogs.empty());
      EXPECT_EQ(dialogs.back()["answer"].string, line);
    }
  }
}

TEST_F(AnswersTest, JapaneseCaptionAnswersTheConfirmation) {
  Begin("アップデート\n");
  auto form = ui::makeForm<TUpdateCfm>(owner);
  form->ApplyLanguage(2);
  std::uint8_t answer = 0;
  form->setAnswer(&answer);
  form->showModal();
  EXPECT_EQ(answer, 1);
}

TEST_F(AnswersTest, AFormShownWithoutAModalLoopClosesAfterTheAnswer) {
  Begin();
  auto form = ui::makeForm<TEjectDisc>(owner);
  std::uint8_t answer = 9;
  form->setAnswer(&answer);
  form->show();
  form->cmdCancel.click();
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(form->visible());
}

// An unattended run closes the notice boxes by title after three seconds; a confirmation
// closed that way keeps what the caller set.
TEST_F(AnswersTest, ClosedByTitleFromTheProgramKeepsTheAnswer) {
  Begin("wait\n");
  ui::Timer closer;
  closer.setInterval(3000);
  closer.onTimer = [&](ui::Object&) {
    closer.setEnabled(false);
    app->closeWindowTitled("Update Confirm ...");
  };
  auto form = ui::makeForm<TUpdateCfm>(owner);
  std::uint8_t answer = 1;
  form->setAnswer(&answer);
  EXPECT_EQ(form->showModal(), ui::ModalResult::Cancel);
  EXPECT_EQ(answer, 1);
}

}  // namespace
}  // namespace zelkor::dialogs::test
