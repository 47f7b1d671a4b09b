// A hostile drive behind the kernel-driver door: the driver opens, and every request's
// verdict, its count of bytes returned and the bytes themselves come from the fuzz bytes. The
// kernel-driver engine opens the driver, enumerates its eight slots, selects the first present
// drive and runs its flash sequence; the first fuzz byte picks the system family, the image
// size and whether an area of the flash is preserved.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "flash/thread_parameter.h"
#include "fuzz/hostile_machine.h"
#include "kdriver/mtk_driver.h"

using namespace zelkor;
using fuzzing::FuzzBytes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  FuzzBytes bytes(data + 1, size - 1);
  const std::uint8_t choice = data[0];
  const bool nt = (choice & 0x01) == 0;
  fuzzing::HostileMachine machine(bytes,
                                  nt ? platform::OsFamily::WinNT : platform::OsFamily::Win9x);

  kdriver::MtkDriver engine(machine);
  engine.InstallKernelDriver();
  if (!engine.DriverOpen()) return 0;
  if (engine.DriveCount() > kdriver::kSlotCount) __builtin_trap();
  int slot = -1;
  for (int s = 0; s < kdriver::kSlotCount && slot < 0; ++s) {
    if (engine.SlotRecord(s)->present == 1) slot = s;
  }
  if (slot < 0 || !engine.SelectSlot(slot)) return 0;

  // The engine sees the image as 32 chunks of 32 KiB, so its buffer is always that large.
  static constexpr std::uint32_t kSizes[] = {65536, 131072, 524288, 1048576};
  std::vector<std::uint8_t> image(kdriver::kImageChunks * kdriver::kChunkSize);
  const auto content = fuzzing::TestImage(image.size());
  std::copy(content.begin(), content.end(), image.begin());
  flash::_MTKFLASH_PARAMETER parameter;
  parameter.data = image.data();
  parameter.size = kSizes[(choice >> 1) & 0x03];
  parameter.primaryMode = 1;
  if ((choice & 0x08) != 0) {
    parameter.preserveFlag = 1;
    parameter.preserveStart = 0x8000;
    parameter.preserveLength = 0x4000;
  }
  engine.ApplyFlashSettings(parameter);
  engine.RunFlashSequence();
  return 0;
}
