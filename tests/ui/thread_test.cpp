// Worker threads: Execute on its own thread, completion on the user-interface thread after
// Execute has returned, self-deletion, and the loop waiting for running workers before it
// takes the user's next answer. Meant to run clean under the thread sanitizer.
#include <atomic>
#include <stdexcept>

#include "ui/thread.h"
#include "ui_fixture.h"

namespace zelkor::ui::test {
namespace {

using namespace std::chrono_literals;

// A worker like the flash worker: it works on its own record and reports progress by posting
// to the user-interface thread.
class Worker : public Thread {
 public:
  Worker(int& progress, bool& destroyed, std::chrono::milliseconds work = 0ms)
      : progress_(progress), destroyed_(destroyed), work_(work) {
    // The worker deletes itself after its completion, so no test deletes a Worker; the flag set by
    // the destructor is how the tests see that it went away.
    setFreeOnTerminate(true);
  }
  ~Worker() override { destroyed_ = true; }

  std::thread::id ranOn;
  bool executed = false;  // written by the worker, read after completion

 protected:
  void execute() override {
    ranOn = std::this_thread::get_id();
    std::this_thread::sleep_for(work_);
    // Each closure captures `this`, so the worker must still exist when the closure runs on the
    // user-interface thread; the tests check that all 100 ran before the completion and the
    // deletion.
    for (int p = 1; p <= 100; ++p) Application::current()->post([this, p] { progress_ = p; });
    executed = true;
  }

 private:
  int& progress_;
  bool& destroyed_;
  std::chrono::milliseconds work_;
};

class ThreadTest : public UiTest {
 protected:
  // Pending posts are processed first, and done() is checked again before waiting, so the loop
  // does not block when processing already met the condition. The 5 s deadline only bounds a
  // single wait; a test that hangs is ended by the fixture's watchdog.
  template <class Done>
  void pumpUntil(Done done) {
    while (!done()) {
      app->processPending();
      if (!done()) app->waitForWork(std::chrono::steady_clock::now() + 5s);
    }
  }
};

TEST_F(ThreadTest, CompletionRunsOnTheUiThreadAfterExecuteAndThenTheThreadFreesItself) {
  start();
  int progress = 0;
  bool destroyed = false;
  bool completed = false;
  auto* worker = new Worker(progress, destroyed);
  worker->onTerminate = [&](Object& sender) {
    auto& w = static_cast<Worker&>(sender);
    EXPECT_TRUE(app->isUiThread());
    EXPECT_NE(w.ranOn, std::this_thread::get_id());
    EXPECT_TRUE(w.executed);
    // 100 is only reached if the worker's last post ran before its completion.
    EXPECT_EQ(progress, 100);  // everything it posted ran before its completion
    // The object is still alive while its own completion handler runs.
    EXPECT_FALSE(destroyed);
    completed = true;
  };
  worker->start();
  // A started worker is counted until it completes.
  EXPECT_EQ(app->runningThreads(), 1);
  pumpUntil([&] { return completed; });
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(app->runningThreads(), 0);
}

TEST_F(ThreadTest, SeveralWorkersRunAtOnceAndTheLastCompletionSeesThemAll) {
  start();
  constexpr int kWorkers = 4;
  int progress[kWorkers] = {};
  bool destroyed[kWorkers] = {};
  int running = 0;
  int lastSawRunning = -1;
  for (int i = 0; i < kWorkers; ++i) {
    // Work times of 0, 2, 4 and 6 ms make the workers finish at different times. All of them are
    // started before any pumping.
    auto* w = new Worker(progress[i], destroyed[i], std::chrono::milliseconds(2 * i));
    w->onTerminate = [&](Object&) {
      // `running` is touched only on the user-interface thread. At the last completion the
      // application already counts no running threads, including the one completing.
      if (--running == 0) lastSawRunning = app->runningThreads();
    };
    ++running;
    w->start();
  }
  pumpUntil([&] { return running == 0; });
  EXPECT_EQ(lastSawRunning, 0);
  for (int i = 0; i < kWorkers; ++i) {
    EXPECT_EQ(progress[i], 100);
    EXPECT_TRUE(destroyed[i]);
  }
}

TEST_F(ThreadTest, TheIdleWindowWaitsForRunningWorkersBeforeTheNextAnswer) {
  start("Close\n");
  Form& main = app->createForm<Form>("TMain");
  Label status{main, "lblMsg", "Message"};
  Button close{main, "cmdClose", "Close"};
  close.onClick = [&](Object&) { app->terminate(); };
  int progress = 0;
  bool destroyed = false;
  // The 30 ms worker is still running when the loop goes idle, so "Done." in the idle event shows
  // the loop waited for its completion before taking the answer "Close".
  main.onShow = [&](Object&) {
    auto* worker = new Worker(progress, destroyed, 30ms);
    worker->onTerminate = [&](Object&) { status.setCaption("Done."); };
    worker->start();
  };
  app->run();
  const auto idle = transcript.events("form").back();
  EXPECT_EQ(idle["answer"].string, "Close");
  EXPECT_EQ(idle["texts"]["lblMsg"].string, "Done.");
  EXPECT_TRUE(destroyed);
}

class Failing : public Thread {
 protected:
  void execute() override { throw std::runtime_error("engine failed"); }
};

TEST_F(ThreadTest, AnExceptionFromExecuteIsKeptAndTheCompletionStillRuns) {
  start();
  // Without setFreeOnTerminate this worker lives on the stack and stays inspectable after it
  // finishes.
  Failing worker;
  bool completed = false;
  worker.onTerminate = [&](Object&) { completed = true; };
  worker.start();
  // The exception does not escape waitFor; it is kept as fatalException.
  worker.waitFor();
  EXPECT_TRUE(worker.finished());
  ASSERT_TRUE(worker.fatalException());
  EXPECT_THROW(std::rethrow_exception(worker.fatalException()), std::runtime_error);
  pumpUntil([&] { return completed; });
  // A thread that has finished cannot be started again.
  EXPECT_THROW(worker.start(), std::logic_error);
}

TEST_F(ThreadTest, DestroyingTheApplicationCompletesWorkersStillRunning) {
  start();
  int progress = 0;
  bool destroyed = false;
  auto* worker = new Worker(progress, destroyed, 20ms);
  bool completed = false;
  worker->onTerminate = [&](Object&) { completed = true; };
  worker->start();
  // Destroying the application with a 20 ms worker still running makes it run that worker's
  // completion and free the worker before reset returns.
  app.reset();
  EXPECT_TRUE(completed);
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace zelkor::ui::test
