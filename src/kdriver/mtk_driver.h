#pragma once
// The kernel-driver engine: reaches the drives through the controller maker's kernel driver
// rather than the system's storage stack. It installs and opens the driver, finds the ATAPI
// devices of four IDE channels (eight slots), selects one, and flashes it with the driver's
// requests (driver_requests.h): block writes with byte-by-byte read-back, the chipset timing
// of SiS controllers adjusted around them and the drive's DMA mode restored afterwards.
//
// One engine exists per program. The main thread uses it at start-up and after a flash, the
// flash worker during a flash; the window keeps the two apart, so the state needs no lock.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "atapi/drive_record.h"
#include "flash/callbacks.h"
#include "flash/thread_parameter.h"
#include "kdriver/driver_requests.h"
#include "platform/file_install.h"
#include "platform/platform.h"
#include "sys/os_info.h"

namespace zelkor::kdriver {

inline constexpr int kSlotCount = 8;

struct SlotPlace {
  std::uint16_t ioBase;
  std::uint8_t interrupt;  // carried, never sent
  std::uint8_t select;
};
// Slot = channel x 2 + device.
inline constexpr std::array<SlotPlace, kSlotCount> kSlots{{
    {0x1F0, 14, 0xA0},
    {0x1F0, 14, 0xB0},
    {0x170, 15, 0xA0},
    {0x170, 15, 0xB0},
    {0x1E8, 10, 0xA0},
    {0x1E8, 10, 0xB0},
    {0x168, 11, 0xA0},
    {0x168, 11, 0xB0},
}};

inline constexpr const char* kNtDeviceName = "\\\\.\\MtkSys";
inline constexpr const char* kVxdDeviceName = "\\\\.\\mtkvxd.vxd";
inline constexpr const char* kServiceName = "MTK";
inline constexpr const char* kServiceDisplayName = "Media Technology Kernel Driver";
inline constexpr const char* kServiceBinary = "System32\\Drivers\\mtk.sys";
inline constexpr const char* kNtDriverFileName = "MTK.SYS";
inline constexpr const char* kVxdDriverFileName = "MTKVXD.VXD";

// Status block fields.
inline constexpr std::size_t kStatusIdentOffset = 8;
inline constexpr std::size_t kStatusIdentChars = 24;
inline constexpr std::size_t kStatusRevisionOffset = 32;
inline constexpr std::size_t kStatusDoneOffset = 512;
inline constexpr std::size_t kStatusKindOffset = 516;
inline constexpr std::uint32_t kAtapiDeviceKind = 2;

// flashResult values (0 success, anything else failure).
inline constexpr std::uint8_t kFlashDone = 0;
inline constexpr std::uint8_t kFlashReadFailed = 8;
inline constexpr std::uint8_t kFlashWriteFailed = 9;
inline constexpr std::uint8_t kFlashEraseFailed = 10;
inline constexpr std::uint8_t kFlashVerifyFailed = 11;
inline constexpr std::uint8_t kFlashNoChip = 13;
inline constexpr std::uint8_t kFlashPreserveBeyondChip = 17;
// An image that the chip (or the engine's 32 chunks) cannot hold is refused before anything is
// erased: written in part, the drive would carry half a firmware.
inline constexpr std::uint8_t kFlashImageBeyondChip = 18;

// What a flashResult value means, for the user's report.
const char* FlashResultText(std::uint8_t flashResult);

// The image is seen as this many chunks of this many bytes.
inline constexpr std::size_t kImageChunks = 32;
inline constexpr std::uint32_t kChunkSize = 0x8000;

// Operation modes.
inline constexpr std::uint8_t kModeReadToFile = 1;
inline constexpr std::uint8_t kModeWriteImage = 2;

// PCI configuration mechanism 1.
inline constexpr std::uint16_t kPciAddressPort = 0xCF8;
inline constexpr std::uint16_t kPciDataPort = 0xCFC;

class MtkDriver {
 public:
  explicit MtkDriver(platform::Platform& machine);
  // The driver service and the installed files stay in place.
  ~MtkDriver();
  MtkDriver(const MtkDriver&) = delete;
  MtkDriver& operator=(const MtkDriver&) = delete;

  flash::ProgressCallback progressCallback = nullptr;
  flash::MessageCallback messageCallback = nullptr;
  std::uint8_t flashResult = kFlashDone;
  std::uint32_t lastOsError = 0;

  // Writes the driver file, opens the driver and, when it opened, enumerates the drives.
  void InstallKernelDriver();
  // Up to 5 attempts 1 s apart; true when the driver is open (and on the NT family the device
  // functions are there).
  bool OpenKernelDriver();
  bool InstallDriverService();
  // What this machine and build allow to be installed (platform/file_install.h).
  platform::FileInstall DriverInstall() const;
  bool StartDriverService();

  void ApplyFlashSettings(const flash::_MTKFLASH_PARAMETER& parameter);

  void EnumerateDrives();
  bool SelectSlot(int slot);
  void ReidentifySelected();
  int PresentCount() const;
  atapi::DriveRecord* SlotRecord(int slot);
  atapi::DriveRecord* SelectedRecord();
  // The record of the (n+1)-th slot, in slot order, whose record is present; null when fewer.
  atapi::DriveRecord* PresentRecordAt(int n);
  int selectedSlot() const { return selectedSlot_; }
  // What the drive matching and the list walk over.
  int DriveCount() const { return PresentCount(); }
  atapi::DriveRecord* DriveAt(int index) { return PresentRecordAt(index); }

  // The flash sequence on the selected slot; the outcome is left in flashResult.
  void RunFlashSequence();
  std::uint8_t ProgramFlash();
  std::uint8_t ReadFlashToFile();
  // The read mode with the chip's bytes handed to the caller instead of a file: the sequence of
  // RunFlashSequence around it (CD-ROM devices, chipset timing, the drive's DMA mode), nothing
  // erased or written, progress through progressCallback. The outcome is left in flashResult
  // (0, 8 or 13); `flash` receives the whole chip, or stays empty.
  void ReadWholeFlash(std::vector<std::uint8_t>& flash);
  bool IdentifyKernelFlashChip();
  bool StopCdromDevices();
  bool RestartCdromDevices();

  // State the tests look at.
  bool DriverOpen() const { return channel_ != nullptr; }
  bool SisFound() const { return sisFound_; }
  std::uint32_t SisAddress() const { return sisAddress_; }
  std::uint8_t ChipIndex() const { return chipIndex_; }

  // One request by the table: false without calling the driver when it is not open or the
  // family has no such request; otherwise the request's own verdict. `out` receives the answer
  // (its size is the table's output size, or the caller's buffer for a block read).
  bool Send(Request request, std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

  // PCI configuration space through the driver.
  std::optional<std::uint32_t> ReadPciConfig(std::uint32_t address);
  bool WritePciConfig(std::uint32_t address, std::uint32_t value);

 private:
  void Say(const char* text) const;
  void WaitMilliseconds(double milliseconds) const;
  // Runs `attempt` until it succeeds, at most `attempts` times, `pauseMs` apart.
  template <typename Attempt>
  bool Retry(int attempts, double pauseMs, Attempt attempt);
  bool SendVerdictOnly(Request request);

  // SELECT_DRIVE, then POLL_STATUS until the done flag shows (up to 101 polls 3 ms apart).
  bool SelectWithCompletion(std::uint16_t ioBase, std::uint8_t select);
  void FillRecord(int slot);
  bool IdentifyOnce(std::uint8_t retryFlag, std::uint8_t& manufacturer, std::uint8_t& device);
  bool ReadBlock(std::uint32_t address);
  std::optional<std::uint8_t> ReadFlashByte(std::uint32_t address);
  // Prepares and identifies the chip, runs `start`, then hands the chip to `sink` block by
  // block in address order; either returning false fails the read (code 8).
  template <typename Start, typename Sink>
  std::uint8_t ReadChip(Start start, Sink sink);
  std::uint8_t WriteBlockOnce(std::uint32_t address, std::span<const std::uint8_t> data);

  void DetectSis();
  void SaveSisTiming();
  void SetSisTiming();
  void RestoreSisTiming();
  void ReadDmaMode();
  void ResetDevice();
  void RestoreDmaMode();

  platform::Platform* machine_;
  sys::OSInfo osInfo_;
  std::uint8_t nt_ = 0;

  std::string systemPath_;
  std::string targetPath_;
  std::string tempDirectory_;
  std::string tempDriverFile_;

  std::unique_ptr<platform::KernelDriverChannel> channel_;
  bool setupFunctions_ = false;

  std::array<std::uint8_t, kStatusBlockSize> status_{};
  std::uint16_t ioBase_ = kSlots[0].ioBase;
  std::uint8_t select_ = kSlots[0].select;
  int selectedSlot_ = 0;

  bool sisFound_ = false;
  std::uint32_t sisAddress_ = 0;
  std::uint32_t savedTiming40_ = 0;
  std::uint32_t savedTiming44_ = 0;

  bool multiwordDma_ = false;
  std::uint8_t multiwordMode_ = 0;
  bool ultraDma_ = false;
  std::uint8_t ultraMode_ = 0;

  std::array<std::uint8_t, kReadBlockSize> blockBuffer_{};
  std::uint32_t imageSize_ = 0;
  std::array<std::uint8_t*, kImageChunks> chunks_{};
  std::uint8_t chunkIndex_ = 0;
  std::uint16_t chunkOffset_ = 0;
  std::uint8_t chipIndex_ = 0;
  std::uint8_t chipKind_ = 0;
  std::uint8_t operationMode_ = 0;
  std::uint8_t preserveFlag_ = 0;
  std::uint32_t preserveStart_ = 0;
  std::uint32_t preserveLength_ = 0;
  std::uint8_t idRetry_ = 0;

  // The CD-ROM devices taken from the system during a flash (NT family), at most 8.
  std::vector<std::string> cdromDevices_;

  std::array<std::uint8_t, kSlotCount> present_{};
  std::array<std::string, kSlotCount> slotIdent_{};
  std::array<std::string, kSlotCount> slotRevision_{};
  std::array<atapi::DriveRecord, kSlotCount> records_{};

  std::string dumpFileName_;
  // Where the read mode puts the chip's bytes when the caller takes them (ReadWholeFlash).
  std::vector<std::uint8_t>* readTarget_ = nullptr;
};

template <typename Attempt>
bool MtkDriver::Retry(int attempts, double pauseMs, Attempt attempt) {
  for (int i = 1; i <= attempts; ++i) {
    if (attempt()) return true;
    if (i < attempts) WaitMilliseconds(pauseMs);
  }
  return false;
}

}  // namespace zelkor::kdriver
