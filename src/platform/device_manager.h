#pragma once
// The device tree: storage controllers with their I/O ranges, removal of CD/DVD devices from
// the operating system and re-detection of the controllers.
#include <cstdint>
#include <string>
#include <vector>

namespace zelkor::platform {

struct IoRange {
  std::uint16_t base = 0;
  std::uint16_t length = 0;
};

// IDE controllers (PCI class 01 01) and the other mass-storage adapters, which the system
// treats as SCSI adapters.
enum class ControllerKind { Ide, Scsi };

struct StorageController {
  std::string name;
  ControllerKind kind = ControllerKind::Ide;
  std::uint16_t vendorId = 0;
  std::uint16_t deviceId = 0;
  std::vector<IoRange> ioRanges;
};

class DeviceManager {
 public:
  virtual ~DeviceManager() = default;
  virtual bool available() const = 0;
  virtual std::vector<StorageController> storageControllers() const = 0;
  // Removes every CD/DVD device from the operating system; the number removed.
  virtual int removeCdromDevices() = 0;
  // Re-detects the controllers and adapters so that removed devices come back.
  virtual bool rescan() = 0;
};

}  // namespace zelkor::platform
