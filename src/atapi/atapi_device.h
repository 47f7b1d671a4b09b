#pragma once
// The door to CD/DVD drives that speak ATAPI packet commands: enumeration and identification,
// one selected drive, the command transport with its two 64 KB transfer buffers, every command
// the program sends, the flash-chip profiles and the flash sequences.
//
// The transport is SPTI-style (a handle per drive root, through platform::OpticalDrives) or
// ASPI-style (adapter, target and LUN, through platform::AspiLayer); which one the object uses
// follows the system family and the ASPI probe, as on the machines the program was made for.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "atapi/command_table.h"
#include "atapi/drive_record.h"
#include "platform/platform.h"
#include "sys/hi_timer.h"
#include "sys/os_info.h"

namespace zelkor::atapi {

inline constexpr std::size_t kTransferBufferSize = 64 * 1024;
inline constexpr int kMaxDrives = 16;
inline constexpr std::int16_t kNoDriveSelected = 127;
inline constexpr std::int16_t kSelectionFailed = -1;
inline constexpr std::int32_t kDefaultCommandTimeout = 108000;
inline constexpr std::int32_t kDefaultBlockSize = 4096;

// flashResult values the worker writes.
inline constexpr std::uint8_t kFlashOk = 0;
inline constexpr std::uint8_t kFlashSequenceFailed = 42;
inline constexpr std::uint8_t kFlashVerifyMismatch = 208;

// Shows a message box with an error icon and no owner (the ASPI loading errors only).
using ErrorNotice = std::function<void(const std::string& text, const std::string& caption)>;

// What the device needs of the machine.
struct DeviceServices {
  platform::Clock* clock = nullptr;
  platform::SystemFacts* facts = nullptr;
  platform::OpticalDrives* drives = nullptr;
  platform::AspiLayer* aspi = nullptr;  // null: the machine has no ASPI layer
  // The ASPI preference (the application object's tag 0x7FFF); nothing in the program sets it.
  bool aspiPreferred = false;
  ErrorNotice showError;

  static DeviceServices Of(platform::Platform& platform, ErrorNotice showError = {});
};

// Status, sense and duration of the last command sent.
struct LastCommand {
  std::uint8_t senseKey = 0;
  std::uint8_t asc = 0;
  double elapsedSeconds = 0.0;
  std::uint8_t timedOut = 0;
  std::uint32_t transferred = 0;  // data bytes moved, never more than asked
};

class AtapiDevice {
 public:
  // Both enumerate at once. `longRevision` 1 selects long-revision mode: identification then
  // also reads the extended revision into DriveRecord::longRevision.
  explicit AtapiDevice(const DeviceServices& services);
  AtapiDevice(const DeviceServices& services, int longRevision);
  ~AtapiDevice();
  AtapiDevice(const AtapiDevice&) = delete;
  AtapiDevice& operator=(const AtapiDevice&) = delete;

  // ---- Transport and drive table ----
  // Sends a 12-byte CDB: direction Out sends `length` bytes of OutBuffer, In receives up to
  // `length` bytes into InBuffer, None moves nothing. 1 on Good, else 0. Bytes of InBuffer up
  // to `length` that the drive did not send read as 0.
  std::uint8_t SendCommand(const Cdb& cdb, platform::DataDirection direction, std::uint32_t length);
  std::uint8_t SelectDrive(int index);
  void CloseDrive();
  // Re-reads INQUIRY of the current drive into its record (up to 1000 attempts).
  std::uint8_t RefreshIdentity();
  // The extended INQUIRY test; leaves the 240-byte answer in InBuffer.
  std::uint8_t IdentityCheck();
  // The record when `index` < DriveCount and the record is present, else null.
  DriveRecord* DriveAt(int index);
  const DriveRecord* DriveAt(int index) const;
  DriveRecord* CurrentDrive() { return DriveAt(currentIndex); }
  int CurrentIndex() const { return currentIndex; }
  int DriveCount() const { return driveCount; }
  bool IsPresent(int index) const { return DriveAt(index) != nullptr; }
  std::span<std::uint8_t> InBuffer() { return inBuffer; }
  std::span<std::uint8_t> OutBuffer() { return outBuffer; }
  void SetTimeout(std::int32_t seconds) { commandTimeout = seconds; }
  std::int32_t Timeout() const { return commandTimeout; }
  std::uint8_t LastSenseIs(std::uint8_t key, std::uint8_t asc) const;
  std::uint8_t LastSenseKeyIs(std::uint8_t key) const;
  const LastCommand& Last() const { return last; }
  std::uint32_t LastOsError() const { return lastOsError; }
  bool UsesAspi() const { return useAspi != 0; }
  bool AspiAvailable() const { return aspiAvailable != 0; }
  bool LongRevisionMode() const { return longRevisionMode != 0; }
  // Buffer-load block size of the profile upload and the image load: 1..64 KB; anything else
  // is refused and the size stays.
  bool SetBlockSize(std::int32_t size);
  std::int32_t BlockSize() const { return blockSize; }

  // Result code of the last flash, written by the worker: kFlashOk, 42 or 208.
  std::uint8_t flashResult = kFlashOk;

  // ---- Standard commands ----
  std::uint8_t TestUnitReady();
  std::uint8_t Inquiry(std::uint8_t cmdDt, std::uint8_t evpd, std::uint8_t page,
                       std::uint8_t allocation, std::uint8_t control);
  std::uint8_t StartStopUnit(std::uint8_t immed, std::uint8_t powerCondition, std::uint8_t loej,
                             std::uint8_t start);
  std::uint8_t GetEventStatus(std::uint8_t polled, std::uint8_t classRequest,
                              std::uint16_t allocation, std::uint8_t control);
  std::uint8_t ReadDiscInfo(std::uint16_t allocation, std::uint8_t control);
  std::uint8_t CloseSession(std::uint8_t immed, std::uint8_t closeFunction, std::uint16_t number,
                            std::uint8_t control);
  std::uint8_t ReadBuffer(std::uint32_t offset, std::uint32_t length);
  std::uint8_t WriteBuffer(std::uint32_t offset, std::uint32_t length, std::uint8_t control);
  std::uint8_t WriteBufferBank(std::uint32_t offset, std::uint32_t length, std::uint8_t bank,
                               std::uint8_t control);

  // ---- Vendor commands ----
  std::uint8_t DownloadEnter();
  std::uint8_t DownloadBlock(std::uint32_t address, std::uint32_t length);
  std::uint8_t DownloadProgram(std::uint32_t size);
  std::uint8_t ReadFlashIdBlock();
  std::uint8_t ReadFlashMap();
  std::uint8_t ReadFlash(std::uint8_t bank, std::uint16_t offset);
  std::uint8_t ReadExtRevision();
  std::uint8_t ReadHandshakeTable(std::uint8_t a, std::uint8_t b);
  std::uint8_t ReadChallenge();
  std::uint8_t SendAnswer();
  std::uint8_t UnlockImageLoad();
  std::uint8_t LoadImageChunk(std::uint32_t sum, std::uint8_t position);

  // ---- Composite operations ----
  // Waits while the drive reports becoming ready (2/04) or unit attention (6); 0 when
  // `seconds` (> 0) ran out, else 1.
  std::uint8_t WaitReady(double seconds);
  void ClearUnitAttention();
  std::uint8_t IsNoMedium();
  std::uint8_t IsTrayOpen();
  std::uint8_t LoadTray();
  std::uint8_t EjectTray();
  std::uint8_t StopDisc();
  // Background format status (0..3) of the disc, or 4 when the disc information is not read.
  std::uint8_t ReadDiscStatus();

  // ---- Flash-chip profiles ----
  // On success InBuffer bytes 0..3 hold the flash identity.
  std::uint8_t ReadFlashId();
  static int FindProfile(std::span<const std::uint8_t, 4> identity);
  std::uint8_t UploadProfile();
  // Set by UploadProfile when the identity matches no record.
  bool UnknownChip() const { return unknownChip != 0; }

  // ---- Flash sequences ----
  std::uint8_t FlashSmallImage(std::span<const std::uint8_t> image, bool transferOption);
  std::uint8_t FlashImage(std::span<const std::uint8_t> image, bool transferOption,
                          bool markedBanner);
  std::uint8_t FlashChunkedImage(std::span<const std::uint8_t> image);
  std::uint8_t VerifyFlash(std::span<const std::uint8_t> image, bool transferOption);
  std::uint8_t BlockDownload(std::span<const std::uint8_t> image);
  std::uint8_t BankFlash(std::span<const std::uint8_t> image, std::int32_t bankBlockSize,
                         bool transferOption);
  std::uint8_t LoadBank(std::span<const std::uint8_t> image, std::uint8_t bank,
                        std::int32_t bankBlockSize);
  std::uint8_t BufferFlash(std::span<const std::uint8_t> image, bool transferOption);
  std::uint8_t LoadImageChecked(std::span<const std::uint8_t> image);
  std::uint8_t PostFlashHandshake();
  // The line LoadImageChecked forms at the first difference ("R = .., W = .., Pos = ..");
  // kept for diagnostics, never shown to the user.
  const std::string& LastDiagnostic() const { return lastDiagnostic; }

  // ---- Reading the flash ----
  // The drive's whole flash into `flash` (emptied first), read with ReadFlash only. The size is
  // what the drive answers: banks from 0 up to the first it refuses as an illegal request (at
  // most the 256 the command can name). `progress`, when given, receives 0..100. 1 on success;
  // 0, with `flash` empty, when a read fails or bank 0 cannot be read.
  std::uint8_t ReadWholeFlash(std::vector<std::uint8_t>& flash,
                              const std::function<void(int)>& progress = {});

 private:
  struct Identity {
    std::string vendor, product, revision, longRevision, vendorInfo;
  };

  void ChooseTransport();
  bool ProbeAspi();
  void LoadAspi();
  void UnloadAspi();
  void Enumerate();
  void EnumerateAspi();
  void EnumerateSpti();
  int CountCdromRoots() const;
  void SortRecords();
  void IdentifyAll();
  std::uint8_t Identify();
  void CopyIdentity(DriveRecord& record) const;
  bool SptiPath() const { return osInfo.IsNT() && !useAspi; }
  void ForgetLastCommand();
  enum class BankAnswer : std::uint8_t { Read, Beyond, Failed };
  BankAnswer ProbeFlashBank(std::uint32_t bank);
  // The flash size in bytes by the banks the drive answers; 0 when a probe failed otherwise.
  std::uint32_t FlashSizeByReads();

  std::uint8_t Send(Command command, const Cdb& cdb, std::uint32_t length);
  std::uint8_t SendNoData(const Cdb& cdb);
  std::uint8_t SendThreeTimes(Command command, const Cdb& cdb, std::uint32_t length);
  double WaitElapsed(std::int64_t startNanoseconds);
  // Whether the last data-in command delivered all `length` bytes asked for.
  bool Delivered(std::uint32_t length) const { return last.transferred >= length; }

  sys::HiTimer waitTimer;
  sys::HiTimer commandTimer;
  DeviceServices services_;
  std::uint16_t driveCount = 0;
  bool aspiLoaded = false;  // the ASPI module is loaded with both entry points
  std::int16_t currentIndex = kNoDriveSelected;
  std::array<DriveRecord, kMaxDrives> drives{};
  std::int32_t commandTimeout = kDefaultCommandTimeout;
  std::array<std::int16_t, 4> currentAddress{-1, -1, -1, -1};  // adapter, target, LUN, path
  std::unique_ptr<platform::DriveHandle> deviceHandle;
  std::vector<std::uint8_t> inBuffer;
  std::vector<std::uint8_t> outBuffer;
  std::uint8_t longRevisionMode = 0;
  Identity identity;
  sys::OSInfo osInfo;
  std::uint8_t useAspi = 0;
  std::uint8_t aspiAvailable = 0;
  std::int32_t blockSize = kDefaultBlockSize;
  std::uint32_t lastOsError = 0;
  LastCommand last;
  std::uint8_t unknownChip = 0;
  std::string lastDiagnostic;
};

}  // namespace zelkor::atapi
