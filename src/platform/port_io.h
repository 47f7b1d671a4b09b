#pragma once
// Byte and word access to I/O ports (the IDE task-file registers).
#include <cstdint>

namespace zelkor::platform {

class PortIo {
 public:
  virtual ~PortIo() = default;
  // False when the machine does not grant port access to this process.
  virtual bool ready() const = 0;
  virtual std::uint8_t inByte(std::uint16_t port) = 0;
  virtual void outByte(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint16_t inWord(std::uint16_t port) = 0;
  virtual void outWord(std::uint16_t port, std::uint16_t value) = 0;
};

}  // namespace zelkor::platform
