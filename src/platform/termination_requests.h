#pragma once
// Requests from outside to end the program (on Linux the signals SIGINT, SIGTERM, SIGHUP and
// SIGQUIT) turned into an orderly end: while an object of this class lives they no longer kill
// the process; each one is handed to the handler instead, on a thread of its own. The program
// then leaves through its normal path, where the destructors give back what it changed in the
// system, such as drives taken away from the kernel.
#include <atomic>
#include <functional>
#include <thread>

namespace zelkor::platform {

class TerminationRequests {
 public:
  // Create it before any other thread starts: threads inherit the blocked signals from the
  // thread that creates them.
  explicit TerminationRequests(std::function<void(int signal)> handler);
  ~TerminationRequests();
  TerminationRequests(const TerminationRequests&) = delete;
  TerminationRequests& operator=(const TerminationRequests&) = delete;

 private:
  void watch();

  std::function<void(int)> handler_;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

}  // namespace zelkor::platform
