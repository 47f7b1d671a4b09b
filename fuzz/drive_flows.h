#pragma once
// What the hostile-drive targets do with a drive, through each door, as the update does it. The
// first fuzz byte (`choice`) picks among the variants. The seed generator runs the same flows
// against simulated drives, so that its recordings line up with the targets' reading order.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "atapi/atapi_device.h"
#include "flash/thread_parameter.h"
#include "fuzz/hostile_machine.h"
#include "kdriver/mtk_driver.h"
#include "portio/serial_driver.h"

namespace zelkor::fuzzing {

// Pass-through: the ATAPI engine enumerates and identifies the drives, then flashes the first
// with the sequence that bits 0-2 pick (bit 3 the marked banner, bit 5 a 128 KiB image instead
// of 64 KiB, bit 6 the transfer option, bit 7 long-revision mode), verifies a flash that
// succeeded and reads the identity again.
inline void PassThroughFlow(std::uint8_t choice, platform::OpticalDrives& drives) {
  PollingClock clock;
  FixedFacts facts(platform::OsFamily::WinNT);
  atapi::DeviceServices services;
  services.clock = &clock;
  services.facts = &facts;
  services.drives = &drives;

  atapi::AtapiDevice device(services, (choice & 0x80) != 0 ? 1 : 0);
  if (device.DriveCount() > 2) __builtin_trap();  // C: is no CD/DVD drive
  for (int i = 0; i < device.DriveCount(); ++i) {
    if (device.DriveAt(i) == nullptr) __builtin_trap();  // the count covers present records only
  }
  if (!device.SelectDrive(0)) return;

  const bool transferOption = (choice & 0x40) != 0;
  const std::span<const std::uint8_t> image = TestImage((choice & 0x20) != 0 ? 131072 : 65536);
  device.WaitReady(30);
  (void)device.IdentityCheck();
  if (device.ReadFlashId()) (void)device.UploadProfile();
  bool flashed = false;
  switch (choice & 0x07) {
    case 0:
      flashed = device.FlashImage(image, transferOption, (choice & 0x08) != 0);
      break;
    case 1:
      flashed = device.FlashSmallImage(image, transferOption);
      break;
    case 2:
      flashed = device.FlashChunkedImage(image);
      break;
    case 3:
      flashed = device.BankFlash(image, 4096, transferOption);
      break;
    case 4:
      flashed = device.BufferFlash(image, transferOption);
      break;
    case 5:
      flashed = device.BlockDownload(image);
      break;
    case 6:
      flashed = device.LoadImageChecked(image);
      break;
    default:
      flashed = device.PostFlashHandshake();
      break;
  }
  if (device.Last().transferred > atapi::kTransferBufferSize) __builtin_trap();
  if (flashed) (void)device.VerifyFlash(image, transferOption);
  (void)device.RefreshIdentity();
}

// Task file: the port-level engine scans both legacy channels and probes each device; when it
// found one it flashes it. Bits 0-1 pick the image size, bit 2 lets the engine judge a skip
// area.
inline void TaskFileFlow(std::uint8_t choice, platform::Platform& machine) {
  portio::TSerialDriver engine(machine);
  if (!engine.CreatePortHelpers() || !engine.PortReady()) __builtin_trap();
  engine.ScanDrives(true);
  if (engine.DriveCount() > 4) __builtin_trap();  // two channels, two devices each
  for (int i = 0; i < engine.DriveCount(); ++i) {
    if (engine.GetDrive(i) == nullptr) __builtin_trap();
  }
  if (!engine.SelectDrive(0)) return;
  static constexpr std::uint32_t kSizes[] = {65536, 131072, 262144, 1048576};
  const auto image = TestImage(kSizes[choice & 0x03]);
  engine.SetImage(image.data(), static_cast<std::uint32_t>(image.size()));
  engine.FlashDrive((choice & 0x04) == 0);
}

// The system family the kernel-driver flow runs on: bit 0 of the choice.
inline platform::OsFamily KernelFamily(std::uint8_t choice) {
  return (choice & 0x01) == 0 ? platform::OsFamily::WinNT : platform::OsFamily::Win9x;
}

// Kernel driver: the engine opens the driver, enumerates its eight slots, selects the first
// present drive and runs its flash sequence. Bits 1-2 pick the image size, bit 3 preserves an
// area of the flash.
inline void KernelFlow(std::uint8_t choice, platform::Platform& machine) {
  kdriver::MtkDriver engine(machine);
  engine.InstallKernelDriver();
  if (!engine.DriverOpen()) return;
  if (engine.DriveCount() > kdriver::kSlotCount) __builtin_trap();
  int slot = -1;
  for (int s = 0; s < kdriver::kSlotCount && slot < 0; ++s) {
    if (engine.SlotRecord(s)->present == 1) slot = s;
  }
  if (slot < 0 || !engine.SelectSlot(slot)) return;

  // The engine sees the image as 32 chunks of 32 KiB, so its buffer is always that large; it is
  // a fresh copy each time, in case the engine writes into it.
  static constexpr std::uint32_t kSizes[] = {65536, 131072, 524288, 1048576};
  std::vector<std::uint8_t> image(kdriver::kImageChunks * kdriver::kChunkSize);
  const auto content = TestImage(image.size());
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
}

}  // namespace zelkor::fuzzing
