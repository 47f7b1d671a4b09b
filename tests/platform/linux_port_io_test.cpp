// Port I/O on Linux without the right to it: not ready, every read 0, writes dropped, and no
// fault even for ports the process may never touch.
#include "platform/linux/linux_port_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace zelkor::platform {
namespace {

// 0 when the unprivileged port object behaves; otherwise the number of the first broken rule.
int CheckWithoutTheRight() {
  LinuxPortIo ports;
  if (ports.ready() || ports.highPortsGranted()) return 1;
  for (std::uint16_t port : {0x170, 0x177, 0x1F7, 0x376, 0x3F6, 0xE807, 0xFFFF}) {
    ports.outByte(port, 0x08);
    ports.outWord(port, 0x1234);
    if (ports.inByte(port) != 0 || ports.inWord(port) != 0) return 2;
  }
  return 0;
}

TEST(LinuxPortIo, WithoutTheRightItIsNotReadyAndReadsZero) {
  if (::geteuid() != 0) {
    EXPECT_EQ(CheckWithoutTheRight(), 0);
    return;
  }
  // As root: in a child that has given up root, and with it the right to the ports.
  EXPECT_EXIT(
      {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
          std::_Exit(3);
        }
        std::_Exit(CheckWithoutTheRight());
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zelkor::platform
