#pragma once
// Port I/O on Linux through the kernel's own facility: ioperm for the ports up to 0x3FF (the
// legacy IDE channels among them), iopl(3) for the ports above (the I/O ranges of PCI
// controllers). Both need the CAP_SYS_RAWIO capability. Without it the object is not ready:
// reads give 0 and writes are dropped, so a scan finds nothing instead of faulting. The rights
// are asked for on first use, so a run that never touches the ports never holds them.
#include <cstdint>

#include "platform/port_io.h"

namespace zelkor::platform {

class LinuxPortIo final : public PortIo {
 public:
  LinuxPortIo();
  ~LinuxPortIo() override;
  LinuxPortIo(const LinuxPortIo&) = delete;
  LinuxPortIo& operator=(const LinuxPortIo&) = delete;

  // Access to the ports up to 0x3FF was granted (ports above need `highPortsGranted` too).
  bool ready() const override {
    acquire();
    return low_ || high_;
  }
  bool highPortsGranted() const {
    acquire();
    return high_;
  }

  std::uint8_t inByte(std::uint16_t port) override;
  void outByte(std::uint16_t port, std::uint8_t value) override;
  std::uint16_t inWord(std::uint16_t port) override;
  void outWord(std::uint16_t port, std::uint16_t value) override;

 private:
  void acquire() const;
  bool allowed(std::uint16_t port) const {
    acquire();
    return high_ || (low_ && port <= kLastLowPort);
  }

  static constexpr std::uint16_t kLastLowPort = 0x3FF;
  mutable bool asked_ = false;
  mutable bool low_ = false;
  mutable bool high_ = false;
};

}  // namespace zelkor::platform
