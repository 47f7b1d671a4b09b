// The desktop front end inside the program's loop: workers never wait for the window, the loop
// wakes at once for them, and a click that comes before the program asks is not lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "tests/gui/virtual_desktop.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/gui/form_window.h"
#include "ui/gui/gui_front_end.h"
#include "ui/gui/widgets.h"

namespace zelkor::ui::gui {
namespace {

using namespace std::chrono_literals;

class DesktopFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The toolkit keeps one display per process: every test here shares one desktop.
    static std::string whyNot;
    static const std::unique_ptr<testing::VirtualDesktop> desktop =
        testing::VirtualDesktop::start(whyNot);
    if (!desktop) GTEST_SKIP() << whyNot;
    ::setenv("DISPLAY", desktop->display().c_str(), 1);
    std::ostringstream notes;
    Application::Setup setup;
    setup.clock = &clock_;
    setup.frontEnd = GuiFrontEnd::open(notes);
    ASSERT_TRUE(setup.frontEnd) << notes.str();
    app_ = std::make_unique<Application>(std::move(setup));
  }
  void TearDown() override { app_.reset(); }

  platform::SteadyClock clock_;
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
  std::thread worker([&] {
    std::this_thread::sleep_for(200ms);
    app_->post([] {});
  });
  const auto started = std::chrono::steady_clock::now();
  app_->waitForWork(started + 30s);
  const auto waited = std::chrono::steady_clock::now() - started;
  worker.join();
  EXPECT_LT(waited, 5s);
  EXPECT_GE(waited, 150ms);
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

}  // namespace
}  // namespace zelkor::ui::gui
