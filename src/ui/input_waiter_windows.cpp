#include <io.h>
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "ui/input_waiter.h"

namespace zelkor::ui {

// A console, a pipe and a file cannot be waited on together with a wake-up, so a thread of its
// own reads the input and hands it over. It starts with the first wait that watches the input,
// so a program that never asks the user never reads its input.
struct InputWaiter::State {
  int input = -1;
  std::mutex lock;
  std::condition_variable changed;
  bool woken = false;
  bool readerStarted = false;
  bool ended = false;
  std::string arrived;
};

InputWaiter::InputWaiter(int inputFd) : state_(std::make_shared<State>()) {
  state_->input = inputFd;
}

// The reader may be blocked in a read that only the user or the end of the process finishes;
// it owns a share of the state, so leaving it behind is safe.
InputWaiter::~InputWaiter() = default;

void InputWaiter::wake() {
  {
    const std::lock_guard guard(state_->lock);
    state_->woken = true;
  }
  state_->changed.notify_all();
}

void InputWaiter::wait(std::optional<std::chrono::steady_clock::time_point> realDeadline,
                       bool watchInput) {
  std::unique_lock guard(state_->lock);
  if (watchInput && !state_->readerStarted) {
    state_->readerStarted = true;
    // The reader keeps the state alive through its own share of it.
    std::thread([state = state_] {
      char buffer[4096];
      for (;;) {
        const int n = ::_read(state->input, buffer, sizeof buffer);
        const std::lock_guard reading(state->lock);
        if (n <= 0) {
          state->ended = true;
        } else {
          state->arrived.append(buffer, static_cast<std::size_t>(n));
        }
        state->changed.notify_all();
        if (n <= 0) return;
      }
    }).detach();
  }
  auto ready = [&] {
    return state_->woken || (watchInput && (!state_->arrived.empty() || state_->ended));
  };
  if (realDeadline) {
    state_->changed.wait_until(guard, *realDeadline, ready);
  } else {
    state_->changed.wait(guard, ready);
  }
  state_->woken = false;
  inputReady_ = watchInput && (!state_->arrived.empty() || state_->ended);
}

InputWaiter::ReadOutcome InputWaiter::read(char* buffer, std::size_t size, std::size_t& count) {
  const std::lock_guard guard(state_->lock);
  count = std::min(size, state_->arrived.size());
  if (count > 0) {
    state_->arrived.copy(buffer, count);
    state_->arrived.erase(0, count);
    return ReadOutcome::Data;
  }
  return state_->ended ? ReadOutcome::Ended : ReadOutcome::Nothing;
}

std::string LineEraser(int fd) {
  // Consoles of Windows 10 and later understand the terminal sequences once asked to; older
  // ones would print them, so there the line is blanked with spaces (one short of the usual
  // 80 columns, which would wrap).
  // Output that is no console takes the sequence as text, like a terminal's log.
  const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  constexpr DWORD kVirtualTerminal = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
  if (!GetConsoleMode(console, &mode) || (mode & kVirtualTerminal) != 0 ||
      SetConsoleMode(console, mode | kVirtualTerminal)) {
    return "\r\033[K";
  }
  return "\r" + std::string(79, ' ') + "\r";
}

bool IsTerminal(int fd) {
  // _isatty also says yes for NUL; only a console is typed into.
  DWORD mode = 0;
  return ::_isatty(fd) != 0 &&
         GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &mode) != 0;
}

}  // namespace zelkor::ui
