#pragma once
// The text front end's wait: for a wake-up from any thread, for the user's input, or for a
// deadline, whichever comes first. One implementation per operating system: a pipe and ppoll on
// Linux, a reader thread on Windows, whose console and pipes cannot be waited on together.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace zelkor::ui {

class InputWaiter {
 public:
  explicit InputWaiter(int inputFd);
  ~InputWaiter();
  InputWaiter(const InputWaiter&) = delete;
  InputWaiter& operator=(const InputWaiter&) = delete;

  // Any thread; never blocks. A wake-up before the next wait() ends that wait at once.
  void wake();
  // Returns when woken, when input can be read (only if `watchInput`), or at the deadline.
  void wait(std::optional<std::chrono::steady_clock::time_point> realDeadline, bool watchInput);

  enum class ReadOutcome { Data, Nothing, Ended };
  // What arrived, without blocking: Data (count > 0 bytes in `buffer`), Nothing yet, or Ended.
  ReadOutcome read(char* buffer, std::size_t size, std::size_t& count);
  // Whether the last wait() saw input to read (or its end).
  bool inputReady() const { return inputReady_; }

 private:
  struct State;
  std::shared_ptr<State> state_;  // shared with the Windows reader thread
  bool inputReady_ = false;
};

// Whether `fd` is a terminal (a console on Windows) that a person types into.
bool IsTerminal(int fd);

// What takes the cursor back to the start of the terminal line on `fd` and clears that line, so
// that a status line can be written over: the terminal's own sequence where it has one (a
// Windows console learns it when it can), otherwise spaces over the line.
std::string LineEraser(int fd);

}  // namespace zelkor::ui
