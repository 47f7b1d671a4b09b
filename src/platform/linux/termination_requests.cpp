#include "platform/termination_requests.h"

#include <signal.h>

#include <ctime>

namespace zelkor::platform {

namespace {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
  return set;
}

}  // namespace

TerminationRequests::TerminationRequests(std::function<void(int)> handler)
    : handler_(std::move(handler)) {
  const sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::thread([this] { watch(); });
}

TerminationRequests::~TerminationRequests() {
  stop_ = true;
  watcher_.join();
  // A request that arrives from now on ends the process as usual.
  const sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void TerminationRequests::watch() {
  const sigset_t set = TerminationSignals();
  // Short waits, so that the destructor need not wake the watcher with a signal of its own.
  const timespec step{0, 100'000'000};
  while (!stop_) {
    const int signal = sigtimedwait(&set, nullptr, &step);
    if (signal > 0 && handler_) handler_(signal);
  }
}

}  // namespace zelkor::platform
