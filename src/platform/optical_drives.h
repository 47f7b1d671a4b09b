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

struct ScsiAddress {
  std::uint8_t portNumber = 0;
  std::uint8_t pathId = 0;
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
};

struct OpenedDrive {
  std::unique_ptr<DriveHandle> handle;  // null when the open failed
  int osError = 0;                      // 5 = access denied
};

class OpticalDrives {
 public:
  virtual ~OpticalDrives() = default;
  // Every root of the logical-drive list, in order; no value when the list cannot be read.
  virtual std::optional<std::vector<std::string>> logicalDriveRoots() const = 0;
  virtual DriveType driveType(const std::string& root) const = 0;
  virtual OpenedDrive open(const std::string& root) = 0;
  // The address query on an open drive; no value when the query fails, an address with all
  // fields zero and `valid` false when it answers with length 0.
  struct AddressAnswer {
    bool valid = false;
    ScsiAddress address;
  };
  virtual std::optional<AddressAnswer> queryAddress(DriveHandle& drive) = 0;
};

// ASPI for Win32, where the machine has it.
class AspiLayer {
 public:
  virtual ~AspiLayer() = default;
  virtual bool libraryPresent() const = 0;
  virtual bool hasSupportInfo() const = 0;  // GetASPI32SupportInfo exported
  virtual bool hasSendCommand() const = 0;  // SendASPI32Command exported
  virtual std::uint32_t supportInfo() = 0;  // bits 8..15 status, 0..7 adapter count
  virtual bool inquireAdapter(std::uint8_t adapter, std::uint8_t& adapterCount) = 0;
  virtual std::optional<std::uint8_t> deviceType(std::uint8_t adapter, std::uint8_t target,
                                                 std::uint8_t lun) = 0;
  virtual ScsiOutcome execute(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun,
                              const ScsiCommand& command) = 0;
};

}  // namespace zelkor::platform
