// A hostile drive behind the kernel-driver door: the driver opens, and every request's verdict,
// its count of bytes returned and the bytes themselves come from the fuzz bytes
// (FuzzKernelDriver). The kernel-driver engine enumerates, selects and flashes (KernelFlow); the
// first byte picks the system family, the image size and a preserved area.
#include <cstddef>
#include <cstdint>

#include "fuzz/drive_flows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  zelkor::fuzzing::FuzzBytes bytes(data + 1, size - 1);
  zelkor::platform::NoPortIo noPorts;
  zelkor::fuzzing::FuzzKernelDriver driver(bytes);
  zelkor::fuzzing::MachineAround machine(zelkor::fuzzing::KernelFamily(data[0]), noPorts, driver);
  zelkor::fuzzing::KernelFlow(data[0], machine);
  return 0;
}
