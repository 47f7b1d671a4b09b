// A hostile drive behind the task-file door: every port read (status, signature, byte count,
// data words) is the next fuzz byte. The port-level engine scans both legacy channels, probes
// each device, and when it found one flashes it: the first fuzz byte picks the image size and
// whether the engine judges a skip area.
#include <cstddef>
#include <cstdint>

#include "fuzz/hostile_machine.h"
#include "portio/serial_driver.h"

using namespace zelkor;
using fuzzing::FuzzBytes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  FuzzBytes bytes(data + 1, size - 1);
  const std::uint8_t choice = data[0];
  fuzzing::HostileMachine machine(bytes, platform::OsFamily::WinNT);

  portio::TSerialDriver engine(machine);
  if (!engine.CreatePortHelpers() || !engine.PortReady()) __builtin_trap();
  engine.ScanDrives(true);
  if (engine.DriveCount() > 4) __builtin_trap();  // two channels, two devices each
  for (int i = 0; i < engine.DriveCount(); ++i) {
    if (engine.GetDrive(i) == nullptr) __builtin_trap();
  }
  if (!engine.SelectDrive(0)) return 0;
  static constexpr std::uint32_t kSizes[] = {65536, 131072, 262144, 1048576};
  const auto image = fuzzing::TestImage(kSizes[choice & 0x03]);
  engine.SetImage(image.data(), static_cast<std::uint32_t>(image.size()));
  engine.FlashDrive((choice & 0x04) == 0);
  return 0;
}
