#pragma once
// The guarded port operations of the port-level engine. They work on the one port object the
// engine creates and registers here for its lifetime: with none registered, or one that is not
// ready, reads give 0 and writes do nothing, and no port is touched.
//
// The scan (user-interface thread) and a flash (the worker) never use the ports at once, and
// the object is registered before either starts, so the state needs no lock.
#include <cstdint>

namespace zelkor::portio {

class TNtPort;

// Registers the engine's port object (null: none).
void SetPortObject(TNtPort* port);
TNtPort* PortObject();

bool PortReady();
std::uint8_t ReadPortByte(std::uint16_t port);
std::uint16_t ReadPortWord(std::uint16_t port);
void WritePortByte(std::uint16_t port, std::uint8_t value);
void WritePortWord(std::uint16_t port, std::uint16_t value);

}  // namespace zelkor::portio
