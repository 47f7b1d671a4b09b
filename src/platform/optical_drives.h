#pragma once
// Finding the machine's CD/DVD drives and opening them for pass-through commands, and the
// optional ASPI layer with its own view of the drives.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/scsi_pass_through.h"

namespace zelkor::platform {

enum class DriveType : std::uint8_t {
  Unknown = 0,
  NoRoot = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6
};

// System error numbers of a failed open, in the values the program keeps.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorAccessDenied = 5;

// The address by which the system itself names a drive: on Linux the kernel's
// host:channel:target:lun, as sysfs and lsscsi show it. The program numbers its drives in its
// own way (ScsiAddress), so the two can differ; this one lets a user match them.
struct SystemAddress {
  unsigned host = 0, channel = 0, target = 0, lun = 0;
  bool operator==(const SystemAddress&) const = default;
};

struct OpenedDrive {
  std::unique_ptr<DriveHandle> handle;  // null when the open failed
  int osError = 0;                      // kErrorAccessDenied, kErrorFileNotFound, ...
};

// The machine's logical drives. A root is the text that names a drive to the user and to
// `open`: "D:\" on the simulated Windows machine, the device's short name ("sr0") on Linux.
class OpticalDrives {
 public:
  virtual ~OpticalDrives() = default;
  // Every root of the logical-drive list, in order; no value when the list cannot be read.
  virtual std::optional<std::vector<std::string>> logicalDriveRoots() const = 0;
  virtual DriveType driveType(const std::string& root) const = 0;
  // Opens the drive for reading and writing, shared; a null handle and `osError` on failure.
  virtual OpenedDrive open(const std::string& root) = 0;
  // The system's own address of the drive at `root`, for diagnostics; none where the system
  // names its drives by no address of its own. The engine never uses it.
  virtual std::optional<SystemAddress> systemAddress(const std::string& root) const {
    (void)root;
    return std::nullopt;
  }
};

// Request status values of ASPI for Win32.
namespace aspi {
inline constexpr std::uint8_t kPending = 0x00;
inline constexpr std::uint8_t kComplete = 0x01;
inline constexpr std::uint8_t kAborted = 0x02;
inline constexpr std::uint8_t kError = 0x04;
inline constexpr std::uint8_t kInvalidAdapter = 0x81;
inline constexpr std::uint8_t kNoDevice = 0x82;
// Support-information status values (bits 8..15 of the support word).
inline constexpr std::uint8_t kOldManager = 0xE1;
inline constexpr std::uint8_t kRealModeUnsupported = 0xE2;
inline constexpr std::uint8_t kNoManager = 0xE3;
inline constexpr std::uint8_t kCdRomDeviceType = 5;
}  // namespace aspi

struct AspiExecuteResult {
  std::uint8_t status = aspi::kPending;  // still kPending when it did not complete in time
  ScsiOutcome outcome;
};

// ASPI for Win32, where the machine has it: the library with its two entry points.
class AspiLayer {
 public:
  virtual ~AspiLayer() = default;
  // Loads the library; false when it is not found. `unload` frees it again.
  virtual bool load() = 0;
  virtual void unload() = 0;
  virtual bool hasSupportInfo() const = 0;  // GetASPI32SupportInfo exported
  virtual bool hasSendCommand() const = 0;  // SendASPI32Command exported
  // Bits 8..15 status, bits 0..7 host adapter count. May throw, as a broken manager may fault.
  virtual std::uint32_t supportInfo() = 0;
  // Host adapter inquiry: the request status; `adapterCount` on success.
  virtual std::uint8_t inquireAdapter(std::uint8_t adapter, std::uint8_t& adapterCount) = 0;
  // Get device type: the request status; the peripheral device type on success.
  virtual std::uint8_t deviceType(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun,
                                  std::uint8_t& type) = 0;
  // Executes a command and waits for its completion event up to the command's time-out.
  virtual AspiExecuteResult execute(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun,
                                    const ScsiCommand& command) = 0;
};

}  // namespace zelkor::platform
