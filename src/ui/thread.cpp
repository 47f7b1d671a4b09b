#include "ui/thread.h"

#include <stdexcept>

#include "ui/application.h"

namespace zelkor::ui {

Thread::Thread() : app_(Application::current()) {
  if (!app_) throw std::logic_error("a worker thread needs the application");
}

Thread::~Thread() {
  if (thread_.joinable()) thread_.join();
  if (id_ != 0 && app_) app_->threadDestroyed(id_);
}

void Thread::start() {
  if (started_.exchange(true)) throw std::logic_error("a thread can be started only once");
  id_ = app_->threadStarted(*this);
  thread_ = std::thread([this] { run(); });
}

void Thread::run() {
  try {
    execute();
  } catch (...) {
    std::lock_guard lock(mutex_);
    fatal_ = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  finishedChanged_.notify_all();
  // The last use of the object on this thread: from here on the completion may delete it.
  app_->post([app = app_, id = id_] { app->threadCompleted(id); });
}

void Thread::waitFor() {
  std::unique_lock lock(mutex_);
  finishedChanged_.wait(lock, [this] { return finished_.load(); });
}

std::exception_ptr Thread::fatalException() const {
  std::lock_guard lock(mutex_);
  return fatal_;
}

void Thread::completeOnUiThread() {
  // The worker has posted its last act; joining here makes everything it did visible.
  if (thread_.joinable()) thread_.join();
  id_ = 0;
  if (onTerminate) {
    try {
      onTerminate(*this);
    } catch (...) {
      app_->handleException(std::current_exception());
    }
  }
  if (freeOnTerminate()) delete this;
}

}  // namespace zelkor::ui
