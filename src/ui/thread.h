#pragma once
// A worker thread in the manner of the toolkit's thread class: created suspended, started once,
// Execute on its own thread; when Execute returns, OnTerminate runs on the user-interface
// thread, and a thread that frees itself on termination is then deleted there.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "ui/object.h"

namespace zelkor::ui {

class Application;

class Thread : public Object {
 public:
  // Created suspended; start() runs it. Needs the current application (for the completion).
  Thread();
  // Destroy on the user-interface thread, after completion or with a thread never started
  // (a started one is waited for, but the derived part is gone by then).
  ~Thread() override;

  // Starts execute() on a new thread; once only. Callable from any thread.
  void start();
  void resume() { start(); }

  // Asks execute() to stop; execute() decides when, by looking at terminated().
  void terminate() { terminated_ = true; }
  bool terminated() const { return terminated_.load(); }

  // Blocks until execute() has returned. OnTerminate still runs later, from the message loop.
  // Not for a thread that frees itself (it may be gone).
  void waitFor();
  bool finished() const { return finished_.load(); }

  bool freeOnTerminate() const { return freeOnTerminate_.load(); }
  void setFreeOnTerminate(bool on) { freeOnTerminate_ = on; }

  // The exception that escaped execute(), if any; the thread does not show it.
  std::exception_ptr fatalException() const;

  // Runs on the user-interface thread after execute() has returned. Set before start().
  NotifyEvent onTerminate;

 protected:
  virtual void execute() = 0;

 private:
  friend class Application;
  void run();
  void completeOnUiThread();

  Application* app_ = nullptr;
  std::uint64_t id_ = 0;
  std::thread thread_;
  std::atomic<bool> started_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> freeOnTerminate_{false};
  mutable std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::exception_ptr fatal_;
};

}  // namespace zelkor::ui
