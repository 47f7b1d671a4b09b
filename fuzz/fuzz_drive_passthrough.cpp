// A hostile drive behind the pass-through door: the logical drives C: (a fixed disk), D: and E:
// (CD/DVD drives); each open, each address query and each command's outcome (transport, status,
// sense, bytes moved, data) comes from the fuzz bytes (FuzzDrives). The first byte picks the
// flash sequence (PassThroughFlow).
#include <cstddef>
#include <cstdint>

#include "fuzz/drive_flows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  zelkor::fuzzing::FuzzBytes bytes(data + 1, size - 1);
  zelkor::fuzzing::FuzzDrives drives(bytes);
  zelkor::fuzzing::PassThroughFlow(data[0], drives);
  return 0;
}
