#include "platform/windows/windows_termination_requests.h"

#include <windows.h>

#include <condition_variable>
#include <csignal>
#include <mutex>

#include "platform/termination_requests.h"

namespace zelkor::platform {

namespace {

// The one object that takes the requests, and the handler calls still running. The system calls
// the console handler on a thread of its own.
struct Watch {
  std::mutex mutex;
  std::condition_variable changed;
  const std::function<void(int)>* handler = nullptr;
  bool ended = false;  // the program has left its normal path
  int calls = 0;       // handler calls in progress
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

BOOL WINAPI OnConsoleControl(DWORD controlType) {
  const std::optional<int> signal = ConsoleControlSignal(controlType);
  if (!signal) return FALSE;
  Watch& watch = TheWatch();
  std::unique_lock lock(watch.mutex);
  if (watch.handler == nullptr || watch.ended) return FALSE;
  const std::function<void(int)>& handler = *watch.handler;
  ++watch.calls;
  lock.unlock();
  if (handler) handler(*signal);
  lock.lock();
  --watch.calls;
  watch.changed.notify_all();
  if (controlType == CTRL_C_EVENT || controlType == CTRL_BREAK_EVENT) return TRUE;
  // The system ends the process as soon as this returns after the other three, with an exit
  // code of its own: wait for the program's end, and then let the program's own exit end this
  // thread too, so that its exit code stands.
  watch.changed.wait(lock, [&watch] { return watch.ended; });
  lock.unlock();
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

std::optional<int> ConsoleControlSignal(unsigned long controlType) {
  switch (controlType) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return SIGTERM;
    default:
      return std::nullopt;
  }
}

TerminationRequests::TerminationRequests(std::function<void(int)> handler)
    : handler_(std::move(handler)) {
  Watch& watch = TheWatch();
  {
    const std::lock_guard lock(watch.mutex);
    watch.handler = &handler_;
    watch.ended = false;
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

TerminationRequests::~TerminationRequests() {
  stop_ = true;
  // A request that arrives from now on ends the process as usual.
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  Watch& watch = TheWatch();
  std::unique_lock lock(watch.mutex);
  watch.ended = true;
  watch.changed.notify_all();
  // The handler may not outlive this object.
  watch.changed.wait(lock, [&watch] { return watch.calls == 0; });
  watch.handler = nullptr;
}

}  // namespace zelkor::platform
