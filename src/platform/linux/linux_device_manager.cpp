#include "platform/linux/linux_device_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/linux/sysfs_attribute.h"

namespace zelkor::platform {

namespace {

constexpr unsigned long kMassStorageClass = 0x01;
constexpr unsigned long kIdeSubclass = 0x01;
constexpr unsigned long long kIoResourceFlag = 0x100;  // IORESOURCE_IO
constexpr std::size_t kMaxRanges = 8;
constexpr int kCdromType = 5;

// A hexadecimal attribute such as "0x010180"; nullopt when missing or malformed.
std::optional<unsigned long> ReadHex(const std::filesystem::path& file) {
  const std::string text = ReadSysfsAttribute(file);
  if (text.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const unsigned long value = std::stoul(text, &used, 16);
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The I/O command blocks among the PCI resources: one line per resource, "start end flags".
std::vector<IoRange> ReadIoRanges(const std::filesystem::path& file) {
  std::vector<IoRange> ranges;
  std::ifstream in(file);
  std::string line;
  while (ranges.size() < kMaxRanges && std::getline(in, line)) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    unsigned long long flags = 0;
    if (std::sscanf(line.c_str(), "%llx %llx %llx", &start, &end, &flags) != 3) continue;
    if ((flags & kIoResourceFlag) == 0 || end != start + 7 || end > 0xFFFF) continue;
    ranges.push_back({static_cast<std::uint16_t>(start), 8});
  }
  return ranges;
}

// Writes `text` to an existing attribute, as a sysfs store wants it: one write, no creation.
bool WriteAttribute(const std::filesystem::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t written;
  do {
    written = ::write(fd, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  const bool closed = ::close(fd) == 0;
  return written == static_cast<ssize_t>(text.size()) && closed;
}

// The host number of a SCSI address "host:channel:target:lun".
std::optional<int> HostOf(const std::string& address) {
  int host = 0;
  int channel = 0;
  int target = 0;
  int lun = 0;
  if (std::sscanf(address.c_str(), "%d:%d:%d:%d", &host, &channel, &target, &lun) != 4)
    return std::nullopt;
  return host;
}

}  // namespace

LinuxDeviceManager::LinuxDeviceManager(std::filesystem::path root, bool rootRights)
    : root_(std::move(root)), rootRights_(rootRights) {}

LinuxDeviceManager::~LinuxDeviceManager() {
  // No drive may stay missing from the system once this object is gone.
  if (!removedHosts_.empty()) rescan();
}

bool LinuxDeviceManager::RunsAsRoot() {
  return ::geteuid() == 0;
}

bool LinuxDeviceManager::available() const {
  // A read-only sysfs (as in many containers) fails the access check even for root.
  return rootRights_ && ::access(root_.c_str(), W_OK) == 0;
}

std::vector<StorageController> LinuxDeviceManager::storageControllers() const {
  std::vector<StorageController> controllers;
  if (!available()) return controllers;
  std::error_code error;
  std::filesystem::directory_iterator entries(root_ / "bus/pci/devices", error);
  if (error) return controllers;
  for (const auto& entry : entries) {
    const auto pciClass = ReadHex(entry.path() / "class");
    if (!pciClass || (*pciClass >> 16) != kMassStorageClass) continue;
    StorageController controller;
    controller.name = entry.path().filename().string();
    controller.kind =
        ((*pciClass >> 8) & 0xFF) == kIdeSubclass ? ControllerKind::Ide : ControllerKind::Scsi;
    controller.vendorId = static_cast<std::uint16_t>(ReadHex(entry.path() / "vendor").value_or(0));
    controller.deviceId = static_cast<std::uint16_t>(ReadHex(entry.path() / "device").value_or(0));
    controller.ioRanges = ReadIoRanges(entry.path() / "resource");
    controllers.push_back(std::move(controller));
  }
  std::sort(controllers.begin(), controllers.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return controllers;
}

int LinuxDeviceManager::removeCdromDevices() {
  if (!available()) return 0;
  std::error_code error;
  std::filesystem::directory_iterator entries(root_ / "class/scsi_device", error);
  if (error) return 0;
  int removed = 0;
  for (const auto& entry : entries) {
    const std::string address = entry.path().filename().string();
    const auto host = HostOf(address);
    if (!host) continue;
    const std::filesystem::path device = entry.path() / "device";
    if (ReadSysfsAttribute(device / "type") != std::to_string(kCdromType)) continue;
    if (!WriteAttribute(device / "delete", "1")) continue;
    removedHosts_.insert(*host);
    ++removed;
  }
  return removed;
}

bool LinuxDeviceManager::rescan() {
  if (removedHosts_.empty()) return available();
  bool all = true;
  for (auto host = removedHosts_.begin(); host != removedHosts_.end();) {
    const auto scan = root_ / "class/scsi_host" / ("host" + std::to_string(*host)) / "scan";
    if (WriteAttribute(scan, "- - -")) {
      host = removedHosts_.erase(host);
    } else {
      all = false;
      ++host;
    }
  }
  return all;
}

}  // namespace zelkor::platform
