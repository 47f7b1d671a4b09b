#include <windows.h>

#include <csignal>
#include <mutex>

#include "platform/termination_requests.h"

namespace zelkor::platform {

namespace {

// The console calls its control handlers on a thread of its own; the one live set of requests
// receives them there.
std::mutex gLock;
TerminationRequests* gActive = nullptr;
std::function<void(int)>* gHandler = nullptr;

int SignalFor(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    default:  // the console closes, the user logs off, the system shuts down
      return SIGTERM;
  }
}

BOOL WINAPI OnControl(DWORD event) {
  const std::lock_guard guard(gLock);
  if (gHandler == nullptr) return FALSE;
  (*gHandler)(SignalFor(event));
  return TRUE;
}

}  // namespace

TerminationRequests::TerminationRequests(std::function<void(int)> handler)
    : handler_(std::move(handler)) {
  const std::lock_guard guard(gLock);
  gActive = this;
  gHandler = &handler_;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

TerminationRequests::~TerminationRequests() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  const std::lock_guard guard(gLock);
  gActive = nullptr;
  gHandler = nullptr;
}

void TerminationRequests::watch() {}

}  // namespace zelkor::platform
