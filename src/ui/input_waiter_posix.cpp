/*
 * Waits with ppoll on a non-blocking wake-up pipe and, when asked, on the input descriptor. wake()
 * writes a byte into the pipe from any thread and wait() drains it, so any number of wake-ups end
 * just one wait. read() reads the input directly and sorts the result into data, nothing yet or
 * end.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ui/input_waiter.h"

namespace zelkor::ui {

struct InputWaiter::State {
  int input = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
};

InputWaiter::InputWaiter(int inputFd) : state_(std::make_shared<State>()) {
  state_->input = inputFd;
  int fds[2];
  // O_NONBLOCK keeps wake() from blocking on a full pipe and lets the drain loop stop when the
  // pipe is empty; O_CLOEXEC keeps child processes from inheriting the ends.
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot create the wake-up pipe: ") +
                             std::strerror(errno));
  state_->wakeRead = fds[0];
  state_->wakeWrite = fds[1];
}

InputWaiter::~InputWaiter() {
  ::close(state_->wakeRead);
  ::close(state_->wakeWrite);
}

void InputWaiter::wake() {
  const char byte = 1;
  // A full pipe already holds a wake-up, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t n = ::write(state_->wakeWrite, &byte, 1);
}

void InputWaiter::wait(std::optional<std::chrono::steady_clock::time_point> realDeadline,
                       bool watchInput) {
  inputReady_ = false;
  pollfd fds[2] = {{state_->wakeRead, POLLIN, 0}, {state_->input, POLLIN, 0}};
  const nfds_t count = watchInput ? 2 : 1;
  timespec timeout{};
  timespec* timeoutPtr = nullptr;
  if (realDeadline) {
    // Clamped at zero, so a deadline already past polls once without waiting. Example: 1.5 s left
    // gives tv_sec 1 and tv_nsec 500000000.
    const auto left =
        std::max(std::chrono::nanoseconds(0), *realDeadline - std::chrono::steady_clock::now());
    timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    timeoutPtr = &timeout;
  }
  // A timeout, an error or an interruption by a signal all return here with inputReady_ false.
  if (::ppoll(fds, count, timeoutPtr, nullptr) <= 0) return;
  if (fds[0].revents & POLLIN) {
    char drain[64];
    // Reads until the empty pipe fails with EAGAIN.
    while (::read(state_->wakeRead, drain, sizeof drain) > 0) {
    }
  }
  // Hang-up and error count as ready, so the caller's read() then reports Ended.
  inputReady_ = count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

InputWaiter::ReadOutcome InputWaiter::read(char* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  const ssize_t n = ::read(state_->input, buffer, size);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return ReadOutcome::Nothing;
  // A result of 0 is end of input; any error other than EINTR or EAGAIN is treated as an end too.
  if (n <= 0) return ReadOutcome::Ended;
  count = static_cast<std::size_t>(n);
  return ReadOutcome::Data;
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

std::string LineEraser(int /*fd*/) {
  // A carriage return, then erase to end of line; the same sequence whatever the descriptor.
  return "\r\033[K";
}

}  // namespace zelkor::ui
