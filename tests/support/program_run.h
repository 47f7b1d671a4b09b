#pragma once
// Runs a program of the project as a user or an operator would, through the automation
// contract: a machine file, an answers file, the command line; then reads back the transcript,
// the output and the exit code.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/json.h"

namespace zelkor::testing {

struct RunOptions {
  std::filesystem::path executable;
  // Runs the executable through this command (a Windows program under Wine, through a Windows
  // parent that reports its whole exit code); empty: directly.
  std::vector<std::string> launcher;
  std::filesystem::path machine;     // ZELKOR_SIM; empty: the real Linux machine
  std::vector<std::string> answers;  // lines of ZELKOR_ANSWERS
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;  // further variables
  std::chrono::seconds timeout{60};
  // Sends `signal` to the program once its transcript contains `signalAt` (0: never), as a
  // person pressing Ctrl+C or a shutdown would.
  int signal = 0;
  std::string signalAt;
  // Runs `probe` once, while the program goes on, when its transcript contains `probeAt`: a
  // look at the machine in the middle of a run (before the signal when both are due at once).
  std::function<void()> probe;
  std::string probeAt;
};

struct ProgramRun {
  // -1 when the program did not exit by itself. Whole when a launcher relays it, else the low
  // byte that a Linux process status holds.
  int exitCode = -1;
  int killedBy = 0;  // the signal that ended it, when one did (not the time-out's)
  bool timedOut = false;
  std::string output;  // standard output
  std::string errors;  // standard error
  std::vector<Json> transcript;

  // The transcript events of one kind, in order.
  std::vector<Json> events(const std::string& kind) const;
  // The whole transcript as text, for failure messages.
  std::string transcriptText;
};

// Runs in a fresh folder under the test's temporary directory; never hangs past the timeout.
ProgramRun RunProgram(const RunOptions& options);

}  // namespace zelkor::testing
