#include "portio/dev_mgr.h"

#include <algorithm>
#include <cctype>

namespace zelkor::portio {

namespace {

// The entry's texts are fixed fields of 256 characters with their terminator.
constexpr std::size_t kTextField = 255;

std::string UpperCase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return result;
}

std::string Field(const std::string& text) {
  return text.substr(0, kTextField);
}

}  // namespace

TDevMgr::TDevMgr(platform::DeviceManager& system) : system_(&system) {}

bool TDevMgr::EntriesLoaded() const {
  return system_->available();
}

int TDevMgr::EnumerateClass(std::string_view classId,
                            std::span<DeviceEntry, kMaxDeviceEntries> entries) {
  if (!EntriesLoaded()) return 0;
  std::string wanted = UpperCase(classId);
  if (!wanted.starts_with('{')) wanted = "{" + wanted + "}";
  // A list the system could not walk to its end counts as no list at all.
  const auto devices = system_->presentDevices();
  if (!devices) return 0;
  std::size_t filled = 0;
  for (const platform::DeviceProperties& device : *devices) {
    if (filled == entries.size()) break;
    if (device.driverKey.empty() || UpperCase(device.driverKey).find(wanted) == std::string::npos)
      continue;
    DeviceEntry& entry = entries[filled++];
    entry.driverKey = Field(device.driverKey);
    entry.instanceId = Field(device.instanceId);
    entry.description = Field(device.description);
    entry.enumerator = Field(device.enumerator);
    entry.physicalObject = Field(device.physicalObject);
    entry.location = Field(device.location);
    entry.hardwareIds = Field(device.hardwareIds);
    entry.compatibleIds = Field(device.compatibleIds);
    entry.friendlyName = Field(device.friendlyName);
    entry.busAddress = device.busAddress.value_or(0);
    entry.uiNumber = device.uiNumber.value_or(0);
  }
  return int(filled);
}

bool TDevMgr::ReadIoRanges(const std::string& instanceId, IoRangeList& ranges) {
  // Only instance identifiers that EnumerateClass gave reach here, so the device functions are
  // there; the resource-descriptor functions may still be missing.
  if (!system_->resourcesAvailable()) {
    ranges = {};
    return false;
  }
  const auto resources = system_->allocatedIo(instanceId);
  if (!resources) return false;
  ranges = {};
  // A command block is eight ports; control registers and bus-master blocks are not probed.
  for (const platform::IoResource& resource : *resources) {
    if (ranges.count == kMaxIoRanges) break;
    if (resource.end != resource.start + 7) continue;
    ranges.ranges[ranges.count++] = {resource.start, resource.end};
  }
  return ranges.count > 0;
}

bool TDevMgr::RemoveCdromDevices(const std::optional<std::string>& deviceId) {
  if (!EntriesLoaded()) return false;
  const auto devices = system_->cdromDevices();
  if (!devices) return false;
  for (const std::string& device : *devices) {
    if (deviceId && device != *deviceId) continue;
    // A device that refuses to go does not keep the others in place.
    if (system_->removeDevice(device) && deviceId) return true;
  }
  return !deviceId;
}

bool TDevMgr::ReenumerateDevice(const std::string& instanceId) {
  return EntriesLoaded() && system_->reenumerate(instanceId);
}

bool TDevMgr::RestoreControllers() {
  if (!EntriesLoaded()) return false;
  bool all = true;
  for (std::string_view classId : {kIdeControllerClass, kScsiAdapterClass}) {
    std::array<DeviceEntry, kMaxDeviceEntries> entries{};
    const int count = EnumerateClass(classId, entries);
    for (int i = 0; i < count; ++i) {
      if (!ReenumerateDevice(entries[std::size_t(i)].instanceId)) all = false;
    }
  }
  return all;
}

}  // namespace zelkor::portio
