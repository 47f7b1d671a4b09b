#pragma once
// The port-level engine's view of the operating system's device tree: the IDE controllers and
// SCSI adapters with their 8-port I/O ranges, the CD-ROM devices it takes away from the system
// before probing the ports, and the re-detection that brings them back. It works through the
// machine's device-manager service (platform/device_manager.h).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/device_manager.h"

namespace zelkor::portio {

inline constexpr std::string_view kIdeControllerClass = "{4D36E96A-E325-11CE-BFC1-08002BE10318}";
inline constexpr std::string_view kScsiAdapterClass = "{4D36E97B-E325-11CE-BFC1-08002BE10318}";
inline constexpr std::string_view kCdromInterface = "{53F56308-B6BF-11D0-94F2-00A0C91EFB8B}";

inline constexpr std::size_t kMaxDeviceEntries = 16;
inline constexpr std::size_t kMaxIoRanges = 8;

// One device of a class; an unreadable property stays empty.
struct DeviceEntry {
  std::string instanceId;
  std::string description;
  std::string enumerator;
  std::string physicalObject;
  std::string driverKey;
  std::string location;
  std::string hardwareIds;
  std::string compatibleIds;
  std::string friendlyName;
  std::uint32_t uiNumber = 0;
  std::uint32_t busAddress = 0;
};

struct IoPortRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

struct IoRangeList {
  std::uint32_t count = 0;
  std::array<IoPortRange, kMaxIoRanges> ranges{};
};

class TDevMgr {
 public:
  explicit TDevMgr(platform::DeviceManager& system);
  TDevMgr(const TDevMgr&) = delete;
  TDevMgr& operator=(const TDevMgr&) = delete;

  // Whether the system offers everything but the resource-descriptor functions.
  bool EntriesLoaded() const;
  // The present devices whose driver key names `classId` (compared upper-cased); at most 16.
  int EnumerateClass(std::string_view classId, std::span<DeviceEntry, kMaxDeviceEntries> entries);
  // The 8-port I/O ranges allocated to a device; true when at least one was found.
  bool ReadIoRanges(const std::string& instanceId, IoRangeList& ranges);
  // Without an identifier: every CD-ROM device, true; with one: that device, true when it was
  // removed.
  bool RemoveCdromDevices(const std::optional<std::string>& deviceId = std::nullopt);
  bool ReenumerateDevice(const std::string& instanceId);
  // Re-detects every IDE controller and SCSI adapter; true when all succeeded.
  bool RestoreControllers();

 private:
  platform::DeviceManager* system_;
};

}  // namespace zelkor::portio
