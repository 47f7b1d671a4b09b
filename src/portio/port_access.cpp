/*
 * Keeps the registered port object in one file-local pointer. Each operation below checks it again
 * through PortReady before it calls the library, so clearing the registration stops all port
 * access at once.
 */
#include "portio/port_access.h"

#include "portio/nt_port.h"

namespace zelkor::portio {

namespace {

TNtPort* g_port = nullptr;

}  // namespace

void SetPortObject(TNtPort* port) {
  g_port = port;
}
TNtPort* PortObject() {
  return g_port;
}

bool PortReady() {
  // Tests for null before it asks Ready, so an unregistered pointer is never dereferenced.
  return g_port && g_port->Ready();
}

std::uint8_t ReadPortByte(std::uint16_t port) {
  return PortReady() ? g_port->Inport(port) : std::uint8_t{0};
}

std::uint16_t ReadPortWord(std::uint16_t port) {
  return PortReady() ? g_port->InportW(port) : std::uint16_t{0};
}

void WritePortByte(std::uint16_t port, std::uint8_t value) {
  if (PortReady()) g_port->Outport(port, value);
}

void WritePortWord(std::uint16_t port, std::uint16_t value) {
  if (PortReady()) g_port->OutportW(port, value);
}

}  // namespace zelkor::portio
