#pragma once
// A pass-through that lets only reading commands reach the drives, so the listing can never
// change a drive: whatever it asks, a command that could write is refused before it leaves.
#include <cerrno>
#include <memory>

#include "platform/optical_drives.h"

namespace zelkor::drives {

// TEST UNIT READY, REQUEST SENSE, INQUIRY, GET EVENT STATUS NOTIFICATION, the extended
// revision, the flash identity and map queries and the flash read.
inline bool IsReadOnlyCommand(std::span<const std::uint8_t> cdb) {
  if (cdb.empty()) return false;
  switch (cdb[0]) {
    case 0x00:
    case 0x03:
    case 0x12:
    case 0x4A:
      return true;
    case 0xF3:
      return cdb.size() > 2 && cdb[1] == 0x0E && cdb[2] == 0x02;
    case 0xDF:
      return cdb.size() > 1 && (cdb[1] == 0x11 || cdb[1] == 0x83);
    default:
      return false;
  }
}

class ReadOnlyDrives final : public platform::OpticalDrives {
 public:
  explicit ReadOnlyDrives(platform::OpticalDrives& inner) : inner_(&inner) {}

  std::optional<std::vector<std::string>> logicalDriveRoots() const override {
    return inner_->logicalDriveRoots();
  }
  platform::DriveType driveType(const std::string& root) const override {
    return inner_->driveType(root);
  }
  platform::OpenedDrive open(const std::string& root) override {
    platform::OpenedDrive opened = inner_->open(root);
    if (opened.handle) opened.handle = std::make_unique<Handle>(std::move(opened.handle));
    return opened;
  }
  std::optional<platform::SystemAddress> systemAddress(const std::string& root) const override {
    return inner_->systemAddress(root);
  }

 private:
  class Handle final : public platform::DriveHandle {
   public:
    explicit Handle(std::unique_ptr<platform::DriveHandle> inner) : inner_(std::move(inner)) {}
    platform::ScsiOutcome execute(const platform::ScsiCommand& command) override {
      if (!IsReadOnlyCommand(command.cdbBytes())) {
        platform::ScsiOutcome refused;
        refused.osError = EPERM;
        return refused;
      }
      return inner_->execute(command);
    }
    std::optional<platform::AddressAnswer> queryAddress() override {
      return inner_->queryAddress();
    }

   private:
    std::unique_ptr<platform::DriveHandle> inner_;
  };

  platform::OpticalDrives* inner_;
};

}  // namespace zelkor::drives
