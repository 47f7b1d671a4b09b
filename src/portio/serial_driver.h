#pragma once
// The port-level engine: finds ATAPI drives by probing IDE task files through the port library,
// speaks packet commands to them over programmed I/O itself, and flashes the selected drive by
// putting it into its flash mode and programming its serial flash through the register window
// (serial_flash.h). The CD-ROM devices are taken away from the operating system while the
// ports are probed, and given back (re-detected) when the engine ends.
//
// One engine exists per program. The scan runs on the user-interface thread, the flash on the
// worker; the window keeps the two apart, so the state needs no lock.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "atapi/drive_record.h"
#include "flash/callbacks.h"
#include "platform/platform.h"
#include "portio/dev_mgr.h"
#include "portio/nt_port.h"
#include "portio/serial_flash.h"

namespace zelkor::portio {

inline constexpr std::size_t kMaxPortDrives = 16;
inline constexpr std::uint8_t kSelectMaster = 0xA0;
inline constexpr std::uint8_t kSelectSlave = 0xB0;
inline constexpr std::uint16_t kPrimaryBase = 0x1F0;
inline constexpr std::uint16_t kSecondaryBase = 0x170;
// The identification of a device that answered the reset but not INQUIRY.
inline constexpr const char* kAbnormalDevice = "ABNORMAL DEVICE";

// flashResult values.
inline constexpr std::int32_t kFlashDone = 0;
inline constexpr std::int32_t kFlashNoIoBase = 1;
inline constexpr std::int32_t kFlashNoDrive = 2;
inline constexpr std::int32_t kFlashNoFlashMode = 3;
inline constexpr std::int32_t kFlashUnknownChip = 4;
// 5 and 6 come from the serial-flash update (serial_flash.h).
inline constexpr std::int32_t kFlashReadFailed = 7;

// What a flashResult value means, for the user's report.
const char* FlashResultText(std::int32_t flashResult);

// Data direction of a packet command.
enum class PacketDirection : std::uint8_t { ToDrive = 0, FromDrive = 1, None = 2 };

struct PacketResult {
  enum Outcome : std::uint8_t { kFailed = 0, kCompleted = 1, kCheckCondition = 2 };
  std::uint8_t outcome = kFailed;
  std::uint8_t senseKey = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  double elapsed = 0.0;
  std::uint32_t bytes = 0;
  std::uint8_t timedOut = 0;
  std::array<std::uint8_t, 12> command{};
};

struct SkipArea {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  bool operator==(const SkipArea&) const = default;
};

// Drive kinds as JudgeDriveKind tells them (0: not known).
SkipArea SkipAreaFor(std::uint32_t imageSize, int driveKind);

class TSerialDriver {
 public:
  explicit TSerialDriver(platform::Platform& machine);
  // Gives the CD-ROM devices back to the system and waits for it to find them again.
  ~TSerialDriver();
  TSerialDriver(const TSerialDriver&) = delete;
  TSerialDriver& operator=(const TSerialDriver&) = delete;

  flash::ProgressCallback progressCallback = nullptr;
  flash::MessageCallback messageCallback = nullptr;
  std::uint32_t controllerCount = 0;
  std::uint32_t adapterCount = 0;
  std::int32_t selected = -1;
  std::uint32_t driveCount = 0;
  std::int32_t flashResult = kFlashDone;
  std::array<atapi::DriveRecord, kMaxPortDrives> drives{};

  // Creates the port object and the device manager; true when both exist.
  bool CreatePortHelpers();
  bool PortReady() const;
  void ScanDrives(bool takeOver);
  bool SelectDrive(int index);
  atapi::DriveRecord* SelectedDrive();
  atapi::DriveRecord* GetDrive(int index);
  // What the drive matching and the list walk over.
  int DriveCount() const { return static_cast<int>(driveCount); }
  atapi::DriveRecord* DriveAt(int index) { return GetDrive(index); }

  // The image for the next FlashDrive; the caller keeps it alive until then.
  void SetImage(const std::uint8_t* data, std::uint32_t size);
  bool FlashDrive(bool noSkipArea);
  // Reads the selected drive's whole flash into `flash` through its flash mode, as FlashDrive
  // reaches it, without erasing or writing anything; the outcome is left in flashResult (1, 2, 3,
  // 4 or 7 on failure, with `flash` empty).
  bool ReadDrive(std::vector<std::uint8_t>& flash);

  bool ProbeDevice(std::uint16_t ioBase, std::uint8_t select, std::string& text);
  bool SendPacket(std::uint16_t ioBase, std::uint8_t select,
                  const std::array<std::uint8_t, 12>& packet, PacketResult& result,
                  std::span<std::uint8_t> buffer, std::uint16_t byteLimit,
                  PacketDirection direction);
  bool ResetAndCheckSignature(std::uint16_t ioBase, std::uint8_t select);
  bool WaitUnitReady(double limitSeconds, int pauseMilliseconds);
  bool EnterFlashMode();
  void LeaveFlashMode();
  int JudgeDriveKind();

 private:
  // Points the task file and the window at the selected drive, clears its unit attention and
  // unlocks its low-level flash; false (result kFlashNoIoBase) when the record has no I/O base.
  bool AddressSelectedDrive();
  void Say(const char* text) const;
  void AppendDrive(std::uint16_t ioBase, std::uint8_t select, const std::string& text);
  void ProbeChannel(std::uint16_t ioBase);
  void ScanClass(std::string_view classId, bool excludeLegacy, std::uint32_t& count);
  bool SendSimple(const std::array<std::uint8_t, 12>& packet, std::span<std::uint8_t> buffer,
                  std::uint16_t byteLimit, PacketDirection direction);
  bool FeaturePresent(std::uint16_t feature);
  // Lets the calling thread's messages run (a no-op on the worker).
  void Pump() const;
  void WaitMilliseconds(double milliseconds) const;
  std::uint8_t Status();
  void SelectDevice();

  platform::Platform* machine_;
  std::unique_ptr<TNtPort> port_;
  std::unique_ptr<TDevMgr> devMgr_;
  SerialFlash serialFlash_;
  double packetTimeout_ = 5.0;
  // Set while SendPacket asks for the sense of a failed command.
  bool requestingSense_ = false;
  // The task file being worked on.
  std::uint16_t ioBase_ = 0;
  std::uint8_t select_ = kSelectMaster;
  std::vector<std::uint8_t> packetData_;
  const std::uint8_t* image_ = nullptr;
  std::uint32_t imageSize_ = 0;
};

}  // namespace zelkor::portio
