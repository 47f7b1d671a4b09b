// Message boxes: how answer lines settle them, what the transcript records, the close request
// of the unattended automatic close, and the standard exception display.
#include <stdexcept>

#include "ui_fixture.h"

namespace zelkor::ui::test {
namespace {

using BoxesTest = UiTest;

// All the lines go into one script, and each box takes the next line in order. Matching ignores
// case, the '&' mark and surrounding spaces. "close" is accepted on any box and gives kIdCancel.
// The transcript records the button caption without its mark, so the line "no" is recorded as
// "No".
TEST_F(BoxesTest, AnswerLinesPressButtonsByCaptionInAnyCaseWithOrWithoutMarks) {
  struct Case {
    BoxButtons buttons;
    const char* line;
    int result;
    const char* answer;
  };
  const Case cases[] = {
      {BoxButtons::YesNo, "Yes", kIdYes, "Yes"},
      {BoxButtons::YesNo, "no", kIdNo, "No"},
      {BoxButtons::YesNo, "&Yes", kIdYes, "Yes"},
      {BoxButtons::OkCancel, "CANCEL", kIdCancel, "Cancel"},
      {BoxButtons::OkCancel, "OK", kIdOk, "OK"},
      {BoxButtons::YesNo, "close", kIdCancel, "close"},
      {BoxButtons::Ok, "  ok  ", kIdOk, "OK"},
  };
  std::string script;
  for (const auto& c : cases) script += std::string(c.line) + "\n";
  start(script);
  for (const auto& c : cases)
    EXPECT_EQ(app->messageBox("Continue ?", "Warning", BoxType::Warning, c.buttons), c.result)
        << c.line;
  const auto boxes = transcript.events("box");
  ASSERT_EQ(boxes.size(), std::size(cases));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i]["answer"].string, cases[i].answer);
    EXPECT_EQ(boxes[i]["source"].string, "answers");
    EXPECT_EQ(boxes[i]["result"].integer(), cases[i].result);
  }
  // Empty diagnostics mean every line matched a button.
  EXPECT_EQ(diagnostics.str(), "");
}

// The text holds a quote, a tab and a control byte. It is compared after the transcript round
// trip, so the escaping must restore it byte for byte. The final true shows up as topMost.
TEST_F(BoxesTest, TranscriptKeepsTypeTitleTextButtonsAndUtf8) {
  start("Yes\n");
  const std::string text = "電池電量不足，請使用 AC 電源 !\n\"quoted\"\ttab \x01";
  app->messageBox(text, "エラー", BoxType::Question, BoxButtons::YesNo, true);
  const auto boxes = transcript.events("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["type"].string, "question");
  EXPECT_EQ(boxes[0]["title"].string, "エラー");
  EXPECT_EQ(boxes[0]["text"].string, text);
  EXPECT_EQ(boxes[0]["buttons"].strings(), (std::vector<std::string>{"Yes", "No"}));
  EXPECT_TRUE(boxes[0]["topMost"].boolean);
}

// The only answer line is used by the first box. After that there is no input, so even an Ok-only
// box ends with kIdCancel and is recorded as "close" from "no-input".
TEST_F(BoxesTest, WithoutAnswersOrKeyboardEveryBoxClosesWithCancel) {
  start("OK\n");
  EXPECT_EQ(app->messageBox("first", "Error", BoxType::Error, BoxButtons::Ok), kIdOk);
  EXPECT_EQ(app->messageBox("second", "Warning", BoxType::Warning, BoxButtons::YesNo), kIdCancel);
  EXPECT_EQ(app->messageBox("third", "Error", BoxType::Error, BoxButtons::Ok), kIdCancel);
  const auto boxes = transcript.events("box");
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1]["answer"].string, "close");
  EXPECT_EQ(boxes[1]["source"].string, "no-input");
}

TEST_F(BoxesTest, UnmatchedLineIsReportedWithItsNumberAndClosesTheBox) {
  start("# the notice\n\nMaybe\nselect 1\nYes\n");
  EXPECT_EQ(
      app->messageBox("Do you wish to continue ?", "Warning", BoxType::Warning, BoxButtons::YesNo),
      kIdCancel);
  EXPECT_EQ(app->messageBox("again ?", "Again", BoxType::Warning, BoxButtons::YesNo), kIdCancel);
  EXPECT_EQ(app->messageBox("third ?", "Warning", BoxType::Warning, BoxButtons::YesNo), kIdYes);
  const std::string report = diagnostics.str();
  // The report gives the file, the line number, the line text in quotes and the title of the box
  // it failed on. Each unmatched line closes its box, and the next box reads the next line.
  EXPECT_NE(report.find("answers.txt line 3 \"Maybe\""), std::string::npos) << report;
  EXPECT_NE(report.find("message box \"Warning\""), std::string::npos) << report;
  EXPECT_NE(report.find("line 4 \"select 1\""), std::string::npos) << report;
  EXPECT_EQ(transcript.events("box")[0]["answer"].string, "close");
}

// The unattended run arms a 3000 ms timer before each box; its tick closes the box by title.
TEST_F(BoxesTest, WaitLetsTheAutomaticCloseFindTheBoxByTitle) {
  // "wait" keeps the box open. The timer armed here ticks during the modal wait and closes the box
  // by its title, which gives kIdCancel with source "program".
  start("wait\n");
  Timer closer;
  closer.setInterval(3000);
  closer.onTimer = [&](Object&) {
    // Disabled first, so the tick closes the box only once.
    closer.setEnabled(false);
    EXPECT_TRUE(app->closeWindowTitled("Reboot Warning"));
  };
  EXPECT_EQ(app->messageBox("restart ?", "Reboot Warning", BoxType::Warning, BoxButtons::YesNo),
            kIdCancel);
  const auto box = transcript.events("box").at(0);
  EXPECT_EQ(box["answer"].string, "close");
  EXPECT_EQ(box["source"].string, "program");
  // Once the box is gone there is nothing left to close.
  EXPECT_FALSE(app->closeWindowTitled("Reboot Warning"));
}

// Nothing closes this box, so the line after "wait" answers it and is recorded as coming from the
// answers.
TEST_F(BoxesTest, WaitOnABoxThatNothingClosesTakesTheNextLineAtOnce) {
  start("wait\nNo\n");
  EXPECT_EQ(app->messageBox("continue ?", "Warning", BoxType::Warning, BoxButtons::YesNo), kIdNo);
  const auto box = transcript.events("box").at(0);
  EXPECT_EQ(box["answer"].string, "No");
  EXPECT_EQ(box["source"].string, "answers");
}

// After terminate the box ends with kIdCancel and source "program", even though an answer line is
// still waiting.
TEST_F(BoxesTest, BoxAfterTerminateEndsAtOnce) {
  start("Yes\n");
  app->terminate();
  EXPECT_EQ(app->messageBox("late", "Warning", BoxType::Warning, BoxButtons::YesNo), kIdCancel);
  EXPECT_EQ(transcript.events("box").at(0)["source"].string, "program");
}

// messageDlg takes its title from the box type, with "Confirm" for a question. It returns a
// ModalResult rather than a button id.
TEST_F(BoxesTest, MessageDialogsCarryTheStandardTitles) {
  start("OK\nOK\nOK\nYes\n");
  EXPECT_EQ(app->messageDlg("w", BoxType::Warning, BoxButtons::Ok), ModalResult::Ok);
  app->messageDlg("e", BoxType::Error, BoxButtons::Ok);
  app->messageDlg("i", BoxType::Information, BoxButtons::Ok);
  EXPECT_EQ(app->messageDlg("q", BoxType::Question, BoxButtons::YesNo), ModalResult::Yes);
  std::vector<std::string> titles;
  for (const auto& box : transcript.events("box")) titles.push_back(box["title"].string);
  EXPECT_EQ(titles, (std::vector<std::string>{"Warning", "Error", "Information", "Confirm"}));
}

// No answers are needed: each error box is still recorded once under the title "Zelkor". A message
// gains a full stop unless it already ends in '.' or '!'. An exception not derived from
// std::exception, here an int, shows empty text.
TEST_F(BoxesTest, StandardExceptionDisplayShowsTheMessageInAnErrorBox) {
  start();
  struct Case {
    std::exception_ptr error;
    const char* text;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::runtime_error("'x' is not a valid integer value")),
       "'x' is not a valid integer value."},
      {std::make_exception_ptr(std::runtime_error("Done!")), "Done!"},
      {std::make_exception_ptr(std::runtime_error("Ends with a stop.")), "Ends with a stop."},
      {std::make_exception_ptr(42), ""},
  };
  for (const auto& c : cases) app->handleException(c.error);
  const auto boxes = transcript.events("box");
  ASSERT_EQ(boxes.size(), std::size(cases));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i]["text"].string, cases[i].text);
    EXPECT_EQ(boxes[i]["type"].string, "error");
    EXPECT_EQ(boxes[i]["title"].string, "Zelkor");
  }
}

// A handler that throws inside processMessages does not stop the loop. Its message is shown in an
// error box, answered by the OK line, and the next posted handler still runs.
TEST_F(BoxesTest, ExceptionEscapingAHandlerIsShownAndTheLoopGoesOn) {
  start("OK\n");
  bool after = false;
  app->post([] { throw std::runtime_error("handler failed"); });
  app->post([&] { after = true; });
  app->processMessages();
  EXPECT_TRUE(after);
  const auto boxes = transcript.events("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["text"].string, "handler failed.");
}

}  // namespace
}  // namespace zelkor::ui::test
