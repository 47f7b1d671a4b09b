#pragma once
// Requests from outside to end a Windows program: the console's control events, caught with
// SetConsoleCtrlHandler while a TerminationRequests object lives and handed to its handler as
// the C runtime's signal numbers, so that the program's exit code keeps the shell's 128 +
// signal convention on both systems:
//
//   Ctrl+C                                  SIGINT   (2)  exit code 130
//   Ctrl+Break                              SIGBREAK (21) exit code 149
//   console closed, user logs off, shutdown SIGTERM  (15) exit code 143
//
// Ctrl+C and Ctrl+Break leave the process running, as a blocked signal does on Linux. After the
// other three the system ends the process as soon as the handler returns (or after its own time
// limit: a few seconds for a closed console, longer for logoff and shutdown), so the handler
// waits there until the program has left its normal path.
#include <optional>

namespace zelkor::platform {

// The signal number of a console control event; none for an event that is not a request to end.
std::optional<int> ConsoleControlSignal(unsigned long controlType);

}  // namespace zelkor::platform
