/*
 * Keeps one pump pointer per thread; each guard saves the previous pointer and restores it, so
 * registrations nest.
 */
#include "sys/message_pump.h"

namespace zelkor::sys {

namespace {
thread_local MessagePump* threadPump = nullptr;
}

MessagePump* currentThreadPump() {
  return threadPump;
}

ScopedThreadPump::ScopedThreadPump(MessagePump& pump) : previous_(threadPump) {
  threadPump = &pump;
}

ScopedThreadPump::~ScopedThreadPump() {
  threadPump = previous_;
}

}  // namespace zelkor::sys
