// Console control events while a TerminationRequests object lives: each reaches the handler as
// its signal number and leaves the process running.
#include "platform/windows/windows_termination_requests.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <csignal>
#include <future>
#include <iostream>

#include "platform/termination_requests.h"

namespace zelkor::platform {
namespace {

TEST(WindowsTerminationRequests, EveryRequestToEndHasItsSignal) {
  const struct {
    DWORD event;
    std::optional<int> signal;
  } cases[] = {
      {CTRL_C_EVENT, SIGINT},       {CTRL_BREAK_EVENT, SIGBREAK},   {CTRL_CLOSE_EVENT, SIGTERM},
      {CTRL_LOGOFF_EVENT, SIGTERM}, {CTRL_SHUTDOWN_EVENT, SIGTERM}, {7, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConsoleControlSignal(c.event), c.signal) << "event " << c.event;
  }
}

TEST(WindowsTerminationRequests, CtrlCAndCtrlBreakReachTheHandlerAndTheProcessGoesOn) {
  // The events go to every process of a console: the test takes one of its own, which also
  // keeps them away from the program that runs the tests.
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  // Ctrl+C reaches only processes that have not switched it off: inherited state is cleared.
  SetConsoleCtrlHandler(nullptr, FALSE);
  for (const auto& [event, expected] :
       {std::pair{DWORD(CTRL_C_EVENT), SIGINT}, std::pair{DWORD(CTRL_BREAK_EVENT), SIGBREAK}}) {
    SCOPED_TRACE(event);
    std::promise<int> received;
    TerminationRequests requests([&received](int signal) { received.set_value(signal); });
    std::future<int> signal = received.get_future();
    if (!GenerateConsoleCtrlEvent(event, 0)) {
      // Wine 8 sends Ctrl+C only.
      ASSERT_NE(event, DWORD(CTRL_C_EVENT)) << "error " << GetLastError();
      std::cout << "Ctrl+Break not sent: the system cannot (error " << GetLastError() << ")\n";
      continue;
    }
    ASSERT_EQ(signal.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(signal.get(), expected);
  }
}

}  // namespace
}  // namespace zelkor::platform
