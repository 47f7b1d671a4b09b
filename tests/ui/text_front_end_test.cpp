// The terminal front end with a scripted keyboard (a pipe): what it prints, how typed lines
// answer boxes and windows, and that timers keep running while it waits for the keyboard.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "ui/progress_bar.h"
#include "ui/text_front_end.h"
#include "ui_fixture.h"

namespace zelkor::ui::test {
namespace {

// Gives the front end a pipe as its keyboard. The front end reads the read end, and type() writes
// lines to the other end as a user would.
class TextFrontEndTest : public UiTest {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // On Windows the pipe needs a buffer size and binary mode, so line endings pass unchanged.
    ASSERT_EQ(::_pipe(keyboard_, 4096, _O_BINARY), 0);
#else
    ASSERT_EQ(::pipe(keyboard_), 0);
#endif
  }
  void TearDown() override {
    // The write end is closed unless a test already did, then the read end.
    UiTest::TearDown();
    closeKeyboard();
    ::close(keyboard_[0]);
  }
  void startWithKeyboard() {
    start({}, std::make_unique<TextFrontEnd>(keyboard_[0], screen, true), false);
  }
  void type(const std::string& text) {
    // Each write must go through whole; a short write would split a typed line.
    ASSERT_EQ(::write(keyboard_[1], text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
  }
  void closeKeyboard() {
    // Guarded and set to -1, so a test that closes the keyboard leaves nothing for TearDown to
    // close twice.
    if (keyboard_[1] >= 0) ::close(keyboard_[1]);
    keyboard_[1] = -1;
  }

  std::ostringstream screen;

 private:
  int keyboard_[2] = {-1, -1};
};

TEST_F(TextFrontEndTest, OnATerminalStatusLinesOverwriteEachOther) {
  // In this mode each status line starts with "\r\033[K", a carriage return and the ANSI
  // erase-to-end-of-line, so it replaces the one before. The box then begins after a newline.
  start({}, std::make_unique<TextFrontEnd>(0, screen, false, true));
  Form form("TMain");
  Label status{form, "lblMsg"};
  status.setStatusLine(true);
  status.setCaption("Programming .");
  status.setCaption("Programming ..");
  app->messageBox("Done", "Information", BoxType::Information, BoxButtons::Ok);
  EXPECT_TRUE(screen.str().starts_with(
      "\r\033[K   ... Programming .\r\033[K   ... Programming ..\n== Information "))
      << screen.str();
}

// A main window's status area: the status line, the progress bar, a button.
class StatusForm : public Form {
 public:
  StatusForm() : Form("TMain") {
    setCaption("Zelkor");
    lblMsg.setStatusLine(true);
    lblMsg.setShowAccelChar(false);
  }
  Label Label1{*this, "Label1", "&Drive :"};
  Label lblMsg{*this, "lblMsg", "Message"};
  ProgressBar pbar{*this, "pbar"};
  Button cmdUpdate{*this, "cmdUpdate", "&Update"};
};

TEST_F(TextFrontEndTest, OnATerminalTheStatusLineCarriesTheProgressAndEndsWithTheRun) {
  start({}, std::make_unique<TextFrontEnd>(0, screen, false, true));
  auto& form = app->createForm<StatusForm>();
  form.show();
  const std::size_t shown = screen.str().size();
  // Emptied before anything happens: nothing to print.
  form.lblMsg.setCaption("");
  form.lblMsg.setCaption("Programming ");
  // The bar's position follows the status text as a percent, and each change of either rewrites
  // the line. Destroying the application ends the line with a newline.
  form.pbar.setPosition(1);
  form.lblMsg.setCaption("Programming .....");
  form.pbar.setPosition(42);
  app.reset();
  EXPECT_EQ(screen.str().substr(shown),
            "\r\033[K   ... Programming \r\033[K   ... Programming 1 %"
            "\r\033[K   ... Programming ..... 1 %\r\033[K   ... Programming ..... 42 %\n");
}

TEST_F(TextFrontEndTest, AmpersandsShowAsWrittenUnlessTheyMarkAnAccelerator) {
  // Not in terminal mode, each text goes on a line of its own.
  start({}, std::make_unique<TextFrontEnd>(0, screen, false, false));
  auto& form = app->createForm<StatusForm>();
  form.lblMsg.setCaption("Check Disc & Tray Status...");
  form.show();
  form.pbar.setPosition(50);
  const std::string printed = screen.str();
  // The accelerator ampersand of "&Drive :" is dropped. lblMsg does not show accelerators, so its
  // ampersand prints as written.
  EXPECT_NE(printed.find("\n   Drive :\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\n   Check Disc & Tray Status...\n"), std::string::npos) << printed;
  // Buttons are listed with numbers, and the accelerator ampersand is removed.
  EXPECT_NE(printed.find("1) Update"), std::string::npos) << printed;
  EXPECT_TRUE(printed.ends_with("   ... Check Disc & Tray Status... 50 %\n")) << printed;
}

TEST_F(TextFrontEndTest, TimersFireWhileABoxWaitsForTheKeyboard) {
  startWithKeyboard();
  Timer closer;
  closer.setInterval(3000);
  // Nothing is typed, so the box waits on the keyboard. The timer still fires at 3000 ms and
  // closes it, which gives kIdCancel with source "program".
  closer.onTimer = [&](Object&) {
    closer.setEnabled(false);
    app->closeWindowTitled("Warning");
  };
  EXPECT_EQ(
      app->messageBox("Do you wish to continue ?", "Warning", BoxType::Warning, BoxButtons::YesNo),
      kIdCancel);
  EXPECT_NE(screen.str().find("Do you wish to continue ?"), std::string::npos);
  EXPECT_NE(screen.str().find("1) Yes  2) No"), std::string::npos) << screen.str();
  EXPECT_EQ(transcript.events("box").at(0)["source"].string, "program");
}

TEST_F(TextFrontEndTest, TypedLinesAnswerAndMistakesAreAskedAgain) {
  startWithKeyboard();
  // "maybe" names no button and the box asks again. "2" picks No, "y" picks Yes, and the empty
  // line answers the Ok/Cancel box with Ok.
  type("maybe\n2\ny\n\n");
  EXPECT_EQ(app->messageBox("first", "Q", BoxType::Question, BoxButtons::YesNo), kIdNo);
  EXPECT_EQ(app->messageBox("second", "Q", BoxType::Question, BoxButtons::YesNo), kIdYes);
  EXPECT_EQ(app->messageBox("third", "Q", BoxType::Question, BoxButtons::OkCancel), kIdOk);
  EXPECT_NE(screen.str().find("\"maybe\": no button"), std::string::npos) << screen.str();
  const auto boxes = transcript.events("box");
  EXPECT_EQ(boxes[0]["answer"].string, "No");
  EXPECT_EQ(boxes[0]["source"].string, "user");
}

TEST_F(TextFrontEndTest, EndOfInputClosesWhatWaits) {
  startWithKeyboard();
  // Closing the write end gives end of input, which closes the waiting box with kIdCancel and
  // source "no-input".
  closeKeyboard();
  EXPECT_EQ(app->messageBox("text", "Error", BoxType::Error, BoxButtons::Ok), kIdCancel);
  EXPECT_EQ(transcript.events("box").at(0)["source"].string, "no-input");
}

TEST_F(TextFrontEndTest, TheIdleWindowIsPrintedAndOperatedFromTheKeyboard) {
  startWithKeyboard();
  Form& main = app->createForm<Form>("TZelkorMain");
  main.setCaption("Zelkor Firmware Updater");
  Label label{main, "Label1", "Please select target drive :"};
  ComboBox drives{main, "cboDrives"};
  drives.setItems({"D: DRIVE A", "E: DRIVE B"});
  drives.setItemIndex(0);
  Button update{main, "cmdUpdate", "&Update"};
  Button close{main, "cmdClose", "Close"};
  // Disabled, so the "2" typed later is refused with a message.
  close.setEnabled(false);
  // The user types each line after seeing the answer to the one before.
  int updates = 0;
  // Each handler types the next line only after the previous one has acted. The selection types
  // "u", Update's accelerator, and Update types "2" and then ends the input.
  drives.onChange = [&](Object&) { type("u\n"); };
  update.onClick = [&](Object&) {
    ++updates;
    type("2\n");
    closeKeyboard();
  };
  type("select 1\n");
  app->run();
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(drives.itemIndex(), 1);
  const std::string printed = screen.str();
  EXPECT_NE(printed.find("== Zelkor Firmware Updater [TZelkorMain] =="), std::string::npos);
  // The selected item is marked with a star and its index.
  EXPECT_NE(printed.find("* 1  E: DRIVE B"), std::string::npos) << printed;
  EXPECT_NE(printed.find("1) Update  2) Close (disabled)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\"2\": button \"Close\" is disabled"), std::string::npos) << printed;
  std::vector<std::string> answers;
  for (const auto& f : transcript.events("form"))
    if (f["state"].string == "idle")
      answers.push_back(f["answer"].string + "/" + f["source"].string);
  // The refused "2" is not an idle answer; end of input after it gives the final close from
  // "no-input".
  EXPECT_EQ(answers, (std::vector<std::string>{"select 1/user", "Update/user", "close/no-input"}));
}

}  // namespace
}  // namespace zelkor::ui::test
