/*
 * Performs port reads and writes with the x86 in/out instructions, but only within the range that
 * acquire obtained from the kernel on first use; on other architectures every read gives 0 and
 * every write is dropped.
 */
#include "platform/linux/linux_port_io.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define ZELKOR_HAS_PORT_IO 1
#else
#define ZELKOR_HAS_PORT_IO 0
#endif

namespace zelkor::platform {

LinuxPortIo::LinuxPortIo() = default;

void LinuxPortIo::acquire() const {
  // The rights are requested at most once per object, even when both requests fail, so a denied
  // process does not retry on every access.
  if (asked_) return;
  asked_ = true;
#if ZELKOR_HAS_PORT_IO
  // ioperm covers the 0x400 ports from 0 to 0x3FF; iopl(3) opens the whole port space.
  low_ = ::ioperm(0, kLastLowPort + 1, 1) == 0;
  high_ = ::iopl(3) == 0;
#endif
}

LinuxPortIo::~LinuxPortIo() {
#if ZELKOR_HAS_PORT_IO
  // Give the rights back, so that nothing after the engine touches the hardware by mistake.
  if (high_) ::iopl(0);
  if (low_) ::ioperm(0, kLastLowPort + 1, 0);
#endif
}

std::uint8_t LinuxPortIo::inByte(std::uint16_t port) {
#if ZELKOR_HAS_PORT_IO
  // A port outside the granted range reads as 0, the same answer as when no rights were granted at
  // all.
  if (allowed(port)) return ::inb(port);
#else
  (void)port;
#endif
  return 0;
}

void LinuxPortIo::outByte(std::uint16_t port, std::uint8_t value) {
#if ZELKOR_HAS_PORT_IO
  if (allowed(port)) ::outb(value, port);
#else
  (void)port;
  (void)value;
#endif
}

std::uint16_t LinuxPortIo::inWord(std::uint16_t port) {
#if ZELKOR_HAS_PORT_IO
  if (allowed(port)) return ::inw(port);
#else
  (void)port;
#endif
  return 0;
}

void LinuxPortIo::outWord(std::uint16_t port, std::uint16_t value) {
#if ZELKOR_HAS_PORT_IO
  if (allowed(port)) ::outw(value, port);
#else
  (void)port;
  (void)value;
#endif
}

}  // namespace zelkor::platform
