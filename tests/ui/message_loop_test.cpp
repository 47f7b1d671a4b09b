// The loop of the user-interface thread: messages posted from any thread, timers on machine
// time, the thread's message pump for timed waits, and waiting without spinning.
#include <atomic>

#include "sys/message_pump.h"
#include "ui_fixture.h"

namespace zelkor::ui::test {
namespace {

using namespace std::chrono_literals;
using MessageLoopTest = UiTest;

// Counts the blocking waits, to tell sleeping from spinning.
class CountingFrontEnd : public HeadlessFrontEnd {
 public:
  explicit CountingFrontEnd(std::atomic<int>& waits) : waits_(waits) {}
  void wait(std::optional<std::chrono::steady_clock::time_point> deadline) override {
    ++waits_;
    HeadlessFrontEnd::wait(deadline);
  }

 private:
  std::atomic<int>& waits_;
};

template <class Done>
void pumpUntil(Application& app, Done done) {
  while (!done()) {
    app.processPending();
    if (!done()) app.waitForWork(std::chrono::steady_clock::now() + 5s);
  }
}

TEST_F(MessageLoopTest, MessagesFromManyThreadsRunOnTheUiThreadInPostingOrder) {
  start();
  constexpr int kThreads = 4;
  constexpr int kEach = 300;
  std::vector<std::vector<int>> seen(kThreads);
  int total = 0;
  bool wrongThread = false;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        app->post([&, t, i] {
          wrongThread |= !app->isUiThread();
          seen[static_cast<std::size_t>(t)].push_back(i);
          ++total;
        });
    });
  pumpUntil(*app, [&] { return total == kThreads * kEach; });
  for (auto& p : posters) p.join();
  EXPECT_FALSE(wrongThread);
  for (const auto& s : seen) {
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kEach));
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
  }
}

// The engines' progress callbacks run on the worker and ask for message processing there.
TEST_F(MessageLoopTest, ProcessingMessagesOnAWorkerLeavesThemToTheUiThread) {
  start();
  bool ran = false;
  app->post([&] { ran = true; });
  std::thread worker([&] { app->processMessages(); });
  worker.join();
  EXPECT_FALSE(ran);
  app->processMessages();
  EXPECT_TRUE(ran);
}

TEST_F(MessageLoopTest, TheApplicationIsTheUiThreadsPumpAndItsWaitEndsOnAPost) {
  start();
  EXPECT_EQ(sys::currentThreadPump(), app.get());
  std::thread poster([&] {
    std::this_thread::sleep_for(5ms);
    app->post([] {});
  });
  const auto before = std::chrono::steady_clock::now();
  app->waitForWork(before + 20s);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  poster.join();
  app->processPending();
  // With nothing to do the wait lasts until its deadline.
  const auto again = std::chrono::steady_clock::now();
  app->waitForWork(again + 20ms);
  EXPECT_GE(std::chrono::steady_clock::now() - again, 20ms);
}

TEST_F(MessageLoopTest, TimersTickOnMachineTimeAtTheirInterval) {
  start();
  std::vector<std::chrono::nanoseconds> ticks;
  // Taken before the timer starts counting: a sanitizer build can spend many machine
  // milliseconds (the clock runs fast) between setting the interval and the next line.
  const auto started = clock.now();
  Timer timer;
  timer.setInterval(100);
  timer.onTimer = [&](Object&) {
    EXPECT_TRUE(app->isUiThread());
    ticks.push_back(clock.now());
  };
  Timer disabled;
  disabled.setEnabled(false);
  disabled.onTimer = [](Object&) { ADD_FAILURE() << "a disabled timer ticked"; };
  pumpUntil(*app, [&] { return ticks.size() == 5; });
  // Each tick is due a full interval after the one before was taken, so the k-th cannot come
  // before k intervals have passed (pairs of recorded times may be closer: the thread can be
  // preempted between taking a tick and recording it).
  for (std::size_t k = 0; k < ticks.size(); ++k)
    EXPECT_GE(ticks[k] - started, 100ms * static_cast<int>(k + 1)) << k;
}

TEST_F(MessageLoopTest, WaitingSleepsUntilTheNextTimerInsteadOfSpinning) {
  std::atomic<int> waits{0};
  clock = platform::SteadyClock(1.0);  // real time, so a spin would show as many waits
  start({}, std::make_unique<CountingFrontEnd>(waits));
  int ticks = 0;
  Timer timer;
  timer.setInterval(20);
  timer.onTimer = [&](Object&) { ++ticks; };
  pumpUntil(*app, [&] { return ticks == 5; });
  EXPECT_LE(waits.load(), 20);
}

TEST_F(MessageLoopTest, ProcessMessagesIsReentrantButATimerNeverInterruptsItself) {
  start();
  std::vector<std::string> order;
  app->post([&] {
    order.push_back("outer");
    app->processMessages();  // runs "inner" now
    order.push_back("outer done");
  });
  app->post([&] { order.push_back("inner"); });
  app->processMessages();
  EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner", "outer done"}));

  int depth = 0;
  int maxDepth = 0;
  int ticks = 0;
  Timer timer;
  timer.setInterval(1);
  timer.onTimer = [&](Object&) {
    maxDepth = std::max(maxDepth, ++depth);
    timer.setEnabled(++ticks < 3);
    std::this_thread::sleep_for(5ms);  // the interval passes while the handler runs
    app->processMessages();
    --depth;
  };
  pumpUntil(*app, [&] { return !timer.enabled(); });
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(maxDepth, 1);
}

// A user who never answers: the loop only ends when told to.
class SilentUserFrontEnd : public HeadlessFrontEnd {
 public:
  bool canAskUser() const override { return true; }
};

TEST_F(MessageLoopTest, TerminateFromAnotherThreadEndsTheLoop) {
  start({}, std::make_unique<SilentUserFrontEnd>());
  Form& main = app->createForm<Form>("TMain");
  main.setCaption("Main");
  std::thread stopper([&] {
    std::this_thread::sleep_for(10ms);
    app->terminate();
  });
  app->run();
  stopper.join();
  EXPECT_TRUE(app->terminated());
  EXPECT_EQ(diagnostics.str(), "");
}

TEST(ApplicationTest, OnlyOneApplicationAtATime) {
  platform::SteadyClock clock;
  Application::Setup first;
  first.clock = &clock;
  Application app(std::move(first));
  EXPECT_EQ(Application::current(), &app);
  Application::Setup second;
  second.clock = &clock;
  EXPECT_THROW(Application{std::move(second)}, std::logic_error);
  EXPECT_EQ(Application::current(), &app);
}

}  // namespace
}  // namespace zelkor::ui::test
