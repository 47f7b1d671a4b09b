// A hostile drive behind the task-file door: every port read (status, signature, byte count,
// data words) is the next fuzz byte (FuzzPorts). The port-level engine scans, probes and
// flashes (TaskFileFlow); the first byte picks the image size and the skip-area judgement.
#include <cstddef>
#include <cstdint>

#include "fuzz/drive_flows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  zelkor::fuzzing::FuzzBytes bytes(data + 1, size - 1);
  zelkor::fuzzing::FuzzPorts ports(bytes);
  zelkor::platform::NoKernelDriver noDriver;
  zelkor::fuzzing::MachineAround machine(zelkor::platform::OsFamily::WinNT, ports, noDriver);
  zelkor::fuzzing::TaskFileFlow(data[0], machine);
  return 0;
}
