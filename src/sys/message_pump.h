#pragma once
// The calling thread's message processing, as timed waits need it: a thread that owns windows
// registers its pump, and waits on that thread let its messages and timers run instead of
// spinning. Threads without a pump simply sleep.
#include <chrono>

namespace zelkor::sys {

class MessagePump {
 public:
  virtual ~MessagePump() = default;
  // Runs every message and due timer that is pending now.
  virtual void processPending() = 0;
  // Blocks until a message arrives, a timer falls due, or `realDeadline` passes.
  virtual void waitForWork(std::chrono::steady_clock::time_point realDeadline) = 0;
};

// The pump of the calling thread, or null.
MessagePump* currentThreadPump();

// Registers `pump` for the calling thread for the lifetime of the guard.
class ScopedThreadPump {
 public:
  explicit ScopedThreadPump(MessagePump& pump);
  ~ScopedThreadPump();
  ScopedThreadPump(const ScopedThreadPump&) = delete;
  ScopedThreadPump& operator=(const ScopedThreadPump&) = delete;

 private:
  MessagePump* previous_;
};

}  // namespace zelkor::sys
