// The desktop front end inside the program's loop: workers never wait for the window, the loop
// wakes at once for them, and a click that comes before the program asks is not lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "tests/dialogs/dialogs_fixture.h"
#include "tests/gui/virtual_desktop.h"
#include "tests/scenarios/scenario_support.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/gui/font_map.h"
#include "ui/gui/form_window.h"
#include "ui/gui/gui_front_end.h"
#include "ui/gui/toolkit_draw.h"
#include "ui/gui/widgets.h"

namespace zelkor::ui::gui {
namespace {

using namespace std::chrono_literals;

class DesktopFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ZELKOR_LINUX_ONLY(
        "the desktop toolkit inside this test program; zelkor.exe's own windows "
        "are checked by the whole runs");
    // The toolkit keeps one display per process: every test here shares one desktop.
    static std::string whyNot;
    static const std::unique_ptr<testing::VirtualDesktop> shared =
        testing::VirtualDesktop::start(whyNot);
    if (!shared) GTEST_SKIP() << whyNot;
    desktop_ = shared.get();
    ::setenv("DISPLAY", desktop_->display().c_str(), 1);
    std::ostringstream notes;
    Application::Setup setup;
    setup.clock = &clock_;
    setup.frontEnd = GuiFrontEnd::open(notes);
    ASSERT_TRUE(setup.frontEnd) << notes.str();
    app_ = std::make_unique<Application>(std::move(setup));
  }
  void TearDown() override { app_.reset(); }

  platform::SteadyClock clock_;
  testing::VirtualDesktop* desktop_ = nullptr;
  std::unique_ptr<Application> app_;
};

TEST_F(DesktopFrontEnd, WorkersPostWithoutWaitingForABusyWindow) {
  // Far more wake-ups than the toolkit's wake-up channel holds, while the user-interface thread
  // is busy elsewhere and reads none of them.
  constexpr int kPosts = 50000;
  std::atomic<int> delivered{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < kPosts; ++i) app_->post([&] { ++delivered; });
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(done) << "a worker blocked on the window's wake-up";
  // Let a blocked worker go on before it is joined.
  while (!done) app_->waitForWork(std::chrono::steady_clock::now() + 100ms);
  worker.join();
  app_->processMessages();
  EXPECT_EQ(delivered, kPosts);
}

TEST_F(DesktopFrontEnd, APostFromAWorkerEndsTheLoopsWaitAtOnce) {
  std::atomic<bool> delivered{false};
  std::thread worker([&] {
    std::this_thread::sleep_for(200ms);
    app_->post([&] { delivered = true; });
  });
  // The loop as the program runs it: the toolkit may return early for its own events, so the
  // program looks at its queue and waits again, each time with a long deadline.
  const auto started = std::chrono::steady_clock::now();
  while (!delivered && std::chrono::steady_clock::now() - started < 60s) {
    app_->processMessages();
    if (!delivered) app_->waitForWork(std::chrono::steady_clock::now() + 30s);
  }
  const auto waited = std::chrono::steady_clock::now() - started;
  worker.join();
  EXPECT_TRUE(delivered);
  EXPECT_LT(waited, 5s) << "the post did not wake the toolkit's wait";
}

struct ClickForm : Form {
  ClickForm() : Form("TClick") { go.setBounds(10, 10, 75, 25); }
  Button go{*this, "cmdGo", "&Go"};
};

TEST_F(DesktopFrontEnd, AClickBeforeTheQuestionIsAppliedWhenTheWindowIsAsked) {
  auto& form = app_->createForm<ClickForm>();
  bool clicked = false;
  form.go.onClick = [&](Object&) {
    clicked = true;
    app_->terminate();
  };
  form.show();
  auto& gui = static_cast<GuiFrontEnd&>(app_->frontEnd());
  FormWindow* window = gui.windowOf(form);
  ASSERT_NE(window, nullptr);
  ButtonView* button = nullptr;
  for (int i = 0; i < window->children(); ++i)
    if (auto* b = dynamic_cast<ButtonView*>(window->child(i))) button = b;
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(button->label(), "&Go");
  // The person clicks while the program has not yet come to ask anything.
  button->do_callback();
  EXPECT_FALSE(clicked);
  // A lost click would leave the loop waiting for the user: end it after a while instead.
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 200 && !finished; ++i) std::this_thread::sleep_for(100ms);
    app_->terminate();
  });
  app_->run();
  finished = true;
  watchdog.join();
  EXPECT_TRUE(clicked);
}

// The dialogs' own language operations, as the dialog tests run them.
class Language : public dialogs::test::DialogTest {
 public:
  using DialogTest::Apply;
};

struct Rect {
  int left, top, right, bottom;
  bool overlaps(const Rect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

Rect PlaceOf(const Control& c) {
  int x = c.left(), y = c.top();
  for (const Control* p = c.parent(); p; p = p->parent()) {
    x += p->left();
    y += p->top();
  }
  return {x, y, x + c.width(), y + c.height()};
}

// Lines of a label as drawn that Japanese and Chinese typesetting never allows: one that starts
// with a closing mark, or a wrapped one that holds nothing but closing marks, or one character
// and its closing marks (a stray "す。" under its sentence). Empty when all are fine.
std::string BadLineIn(const std::vector<std::string>& lines, std::string_view caption) {
  static const std::u32string kClosing = U"、。，．！？：；）」』】〕!?,.):;";
  auto closing = [](char32_t c) { return kClosing.find(c) != std::u32string::npos; };
  std::vector<std::string_view> hard;
  for (std::size_t start = 0, end = 0; start <= caption.size(); start = end + 1) {
    end = std::min(caption.find_first_of("\r\n", start), caption.size());
    hard.push_back(caption.substr(start, end - start));
    if (end + 1 < caption.size() && caption[end] == '\r' && caption[end + 1] == '\n') ++end;
  }
  for (const std::string& line : lines) {
    const std::vector<char32_t> cs = codePoints(line);
    if (!cs.empty() && closing(cs.front())) return line;
    const bool wrapped = std::find(hard.begin(), hard.end(), line) == hard.end();
    const auto body = std::count_if(cs.begin(), cs.end(), [&](char32_t c) { return !closing(c); });
    if (wrapped && !cs.empty() && body <= 1) return line;
  }
  return {};
}

TEST(LabelLines, BadLinesAreFound) {
  EXPECT_EQ(BadLineIn({"有効になりま", "す。"}, "有効になります。"), "す。");
  EXPECT_EQ(BadLineIn({"有効になります", "。"}, "有効になります。"), "。");
  EXPECT_EQ(BadLineIn({"有効になり", "ます。"}, "有効になります。"), "");
  EXPECT_EQ(BadLineIn({"a", "b"}, "a\nb"), "");
}

// Status and message labels show "&" as written; labels that mark an accelerator underline it.
TEST_F(DesktopFrontEnd, StatusLabelsDrawTheirAmpersands) {
  struct StatusForm : Form {
    StatusForm() : Form("TMain") {
      setClientSize(300, 60);
      Label1.setBounds(8, 8, Label1.width(), Label1.height());
      lblMsg.setBounds(8, 30, lblMsg.width(), lblMsg.height());
      lblMsg.setStatusLine(true);
      lblMsg.setShowAccelChar(false);
      lblMsg.setCaption("Check Disc & Tray Status...");
    }
    Label Label1{*this, "Label1", "&Drive :"};
    Label lblMsg{*this, "lblMsg", "Message"};
  };
  auto& form = app_->createForm<StatusForm>();
  form.show();
  app_->processMessages();
  FormWindow* window = static_cast<GuiFrontEnd&>(app_->frontEnd()).windowOf(form);
  ASSERT_NE(window, nullptr);
  auto* status = dynamic_cast<LabelView*>(window->widgetOf(form.lblMsg));
  auto* marked = dynamic_cast<LabelView*>(window->widgetOf(form.Label1));
  ASSERT_TRUE(status && marked);
  EXPECT_EQ(status->lines(), std::vector<std::string>{"Check Disc & Tray Status..."});
  EXPECT_EQ(status->acceleratorMark(), std::nullopt);
  EXPECT_EQ(marked->lines(), std::vector<std::string>{"Drive :"});
  EXPECT_EQ(marked->acceleratorMark(), 0u);
  form.hide();
}

// The dialogs lay themselves out by their measured texts; with the desktop's real fonts every
// text must still fit in its window and stay clear of the buttons, in every language. Each
// dialog is also saved as a picture (gui-shots/dialog-NAME-LANGUAGE.png) to be looked at.
TEST_F(DesktopFrontEnd, EveryDialogFitsItsTextsInEveryLanguage) {
  using dialogs::test::Kind;
  sim::OsConfig os;
  sim::UserConfig user;
  sim::RestartConfig restart;
  sim::SimSystemFacts facts(os, user, restart);
  auto& owner = app_->createForm<Form>("TZelkorMain");
  owner.setCaption("Zelkor sample update");
  auto make = [&](Kind kind) -> FormPtr<Form> {
    switch (kind) {
      case Kind::UpdateCfm:
        return makeForm<dialogs::TUpdateCfm>(&owner);
      case Kind::ShowMsg:
        return makeForm<dialogs::TShowMsg>(&owner);
      case Kind::MostUpdate:
        return makeForm<dialogs::TMostUpdate>(&owner);
      case Kind::EjectDisc:
        return makeForm<dialogs::TEjectDisc>(&owner);
      case Kind::Warning:
        return makeForm<dialogs::TfrmWarning>(&owner);
      case Kind::InvalidUser:
        return makeForm<dialogs::TInvalidUser>(&owner);
      case Kind::NoProperDrive:
        return makeForm<dialogs::TNoProperDrive>(&owner);
      case Kind::ShortMsg:
        return makeForm<dialogs::TShortMsg>(&owner);
      case Kind::Reboot:
        return makeForm<dialogs::TReboot>(&owner, facts);
      case Kind::RebootNURA:
        return makeForm<dialogs::TRebootNURA>(&owner, facts);
      case Kind::Restart:
        return makeForm<dialogs::TfrmRestart>(&owner, facts);
    }
    return nullptr;
  };
  auto& gui = static_cast<GuiFrontEnd&>(app_->frontEnd());
  std::filesystem::create_directories(ZELKOR_GUI_SHOTS);
  const char* languages[] = {"english", "chinese", "japanese"};
  for (int language : {0, 1, 2}) {
    for (Kind kind : dialogs::test::kAllKinds) {
      auto form = make(kind);
      Language::Apply(*form, language);
      const std::string where = std::string(form->name()) + " in " + languages[language];
      std::vector<std::pair<const Control*, Rect>> texts, buttons;
      for (const Control* c : form->controls()) {
        if (!c->showing()) continue;
        const Rect r = PlaceOf(*c);
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= form->clientWidth() &&
                    r.bottom <= form->clientHeight())
            << where << ": " << c->name() << " reaches past the window";
        if (c->kind() == "label") texts.emplace_back(c, r);
        if (c->kind() == "button") buttons.emplace_back(c, r);
      }
      for (const auto& [text, t] : texts)
        for (const auto& [button, b] : buttons)
          EXPECT_FALSE(t.overlaps(b))
              << where << ": " << text->name() << " runs into " << button->name();
      form->show();
      // Let the window manager take the window on and the window draw itself.
      for (const auto until = std::chrono::steady_clock::now() + 300ms;
           std::chrono::steady_clock::now() < until;) {
        app_->processMessages();
        app_->waitForWork(until);
      }
      if (FormWindow* window = gui.windowOf(*form)) {
        for (const auto& [text, place] : texts) {
          const auto* view = dynamic_cast<const LabelView*>(window->widgetOf(*text));
          ASSERT_NE(view, nullptr) << where << ": " << text->name();
          EXPECT_EQ(BadLineIn(view->lines(), text->text()), "")
              << where << ": " << text->name() << " breaks its lines badly";
        }
        desktop_->run("import -window " + std::to_string(fl_xid(window)) + " " + ZELKOR_GUI_SHOTS +
                      "/dialog-" + form->name() + "-" + languages[language] + ".png");
      }
      form->hide();
    }
  }
}

}  // namespace
}  // namespace zelkor::ui::gui
