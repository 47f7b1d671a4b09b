/*
 * Builds the storage-controller and CD/DVD lists from sysfs, and takes drives from the kernel and
 * gives them back by writing sysfs attributes. presentDevices reads each PCI device's class and
 * turns each mass-storage one into Windows-style properties, and allocatedIo reads its I/O ranges.
 * removeDevice deletes a CD/DVD SCSI device and records its host in removedHosts_ together with
 * the host's resolved folder. reenumerate, or the destructor for all of them, writes that host's
 * scan attribute and forgets each host whose rescan was accepted. Each query and change checks
 * available() first, so without root rights or a writable sysfs nothing is read or written.
 */
#include "platform/linux/linux_device_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "platform/linux/sysfs_attribute.h"

namespace zelkor::platform {

namespace {

// This is the top byte of the 24-bit class code: 0x010180 >> 16 is 0x01.
constexpr unsigned long kMassStorageClass = 0x01;
// The setup classes the port-level engine looks for: IDE controllers and SCSI adapters.
constexpr const char* kIdeClassKey = "{4D36E96A-E325-11CE-BFC1-08002BE10318}\\";
constexpr const char* kScsiClassKey = "{4D36E97B-E325-11CE-BFC1-08002BE10318}\\";
// This is compared with the middle byte of the class code: (0x010180 >> 8) & 0xFF is 0x01, an IDE
// controller.
constexpr unsigned long kIdeSubclass = 0x01;
constexpr unsigned long long kIoResourceFlag = 0x100;  // IORESOURCE_IO
constexpr int kCdromType = 5;

// A hexadecimal attribute such as "0x010180"; nullopt when missing or malformed.
std::optional<unsigned long> ReadHex(const std::filesystem::path& file) {
  const std::string text = ReadSysfsAttribute(file);
  if (text.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    // Base 16 accepts an optional 0x prefix. Trailing characters leave used short of the size and
    // are refused, and digits that do not parse or overflow throw and are caught.
    const unsigned long value = std::stoul(text, &used, 16);
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The I/O ranges among the PCI resources: one line per resource, "start end flags".
std::vector<IoResource> ReadIoResources(const std::filesystem::path& file) {
  std::vector<IoResource> ranges;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    unsigned long long flags = 0;
    // Lines that are not three hex numbers are skipped, and so are ranges without the I/O flag and
    // ranges whose end lies before their start.
    if (std::sscanf(line.c_str(), "%llx %llx %llx", &start, &end, &flags) != 3) continue;
    if ((flags & kIoResourceFlag) == 0 || end < start) continue;
    ranges.push_back({start, end});
  }
  return ranges;
}

// "domain:bus:slot.function" split into bus, slot and function.
std::optional<std::array<unsigned, 3>> PciPlace(const std::string& address) {
  unsigned domain = 0;
  unsigned bus = 0;
  unsigned slot = 0;
  unsigned function = 0;
  // "0000:00:1f.2" gives bus 0, slot 31 and function 2. The domain is read only to be dropped.
  if (std::sscanf(address.c_str(), "%x:%x:%x.%x", &domain, &bus, &slot, &function) != 4)
    return std::nullopt;
  return std::array<unsigned, 3>{bus, slot, function};
}

std::string Formatted(const char* format, unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A name that stays one entry of a sysfs folder.
bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool Under(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::string text = path.string();
  // The trailing separator keeps "/a/b" from matching a path under "/a/bc", and a path equal to
  // the folder itself does not count.
  const std::string prefix = folder.string() + "/";
  return text.compare(0, prefix.size(), prefix) == 0;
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
  // "2:0:0:0" gives host 2, and anything short of four numbers gives no host.
  if (std::sscanf(address.c_str(), "%d:%d:%d:%d", &host, &channel, &target, &lun) != 4)
    return std::nullopt;
  return host;
}

}  // namespace

LinuxDeviceManager::LinuxDeviceManager(std::filesystem::path root, bool rootRights)
    : root_(std::move(root)), rootRights_(rootRights) {}

LinuxDeviceManager::~LinuxDeviceManager() {
  // No drive may stay missing from the system once this object is gone.
  if (!removedHosts_.empty()) rescanHosts({});
}

bool LinuxDeviceManager::RunsAsRoot() {
  return ::geteuid() == 0;
}

bool LinuxDeviceManager::available() const {
  // A read-only sysfs (as in many containers) fails the access check even for root.
  return rootRights_ && ::access(root_.c_str(), W_OK) == 0;
}

std::optional<std::vector<DeviceProperties>> LinuxDeviceManager::presentDevices() const {
  if (!available()) return std::nullopt;
  std::error_code error;
  std::filesystem::directory_iterator entries(root_ / "bus/pci/devices", error);
  if (error) return std::nullopt;
  // The map is keyed by address text, so the loop below numbers the controllers in that order and
  // the list comes out sorted by it. A device whose class cannot be read is left out.
  std::map<std::string, unsigned long> controllers;  // by address, with the PCI class
  for (const auto& entry : entries) {
    const auto pciClass = ReadHex(entry.path() / "class");
    if (pciClass && (*pciClass >> 16) == kMassStorageClass) {
      controllers.emplace(entry.path().filename().string(), *pciClass);
    }
  }
  std::vector<DeviceProperties> devices;
  int ideNumber = 0;
  int scsiNumber = 0;
  for (const auto& [address, pciClass] : controllers) {
    const bool ide = ((pciClass >> 8) & 0xFF) == kIdeSubclass;
    const std::filesystem::path folder = root_ / "bus/pci/devices" / address;
    DeviceProperties device;
    device.instanceId = address;
    device.description = ide ? "IDE controller" : "Mass storage controller";
    device.enumerator = "PCI";
    // Each class keeps its own count: the first two IDE controllers get 0000 and 0001, and the
    // first other adapter also gets 0000.
    device.driverKey =
        std::string(ide ? kIdeClassKey : kScsiClassKey) +
        Formatted("%04lu", static_cast<unsigned long>(ide ? ideNumber++ : scsiNumber++));
    if (const auto place = PciPlace(address)) {
      const auto [bus, slot, function] = *place;
      device.location = "PCI bus " + std::to_string(bus) + ", device " + std::to_string(slot) +
                        ", function " + std::to_string(function);
      // The slot goes in the high 16 bits and the function in the low 16, so slot 31, function 2
      // gives 0x1F0002. When the address does not parse, location and busAddress keep their
      // defaults.
      device.busAddress = (slot << 16) | function;
    }
    // A vendor or device id that cannot be read is written as 0000.
    device.hardwareIds = "PCI\\VEN_" + Formatted("%04lX", ReadHex(folder / "vendor").value_or(0)) +
                         "&DEV_" + Formatted("%04lX", ReadHex(folder / "device").value_or(0));
    // The full class code is written as six hex digits, so 0x010180 gives CC_010180.
    device.compatibleIds = "PCI\\CC_" + Formatted("%06lX", pciClass);
    devices.push_back(std::move(device));
  }
  return devices;
}

std::optional<std::filesystem::path> LinuxDeviceManager::pciDevice(std::string_view address) const {
  if (!PlainName(address)) return std::nullopt;
  std::error_code error;
  // canonical follows the bus entry to the device's real folder, the same form removeDevice stores
  // for a host. That shared form lets rescanHosts compare the two by prefix.
  const auto folder = std::filesystem::canonical(root_ / "bus/pci/devices" / address, error);
  if (error || !std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

std::optional<std::vector<IoResource>> LinuxDeviceManager::allocatedIo(
    std::string_view instanceId) const {
  if (!available()) return std::nullopt;
  const auto folder = pciDevice(instanceId);
  if (!folder) return std::nullopt;
  return ReadIoResources(*folder / "resource");
}

std::optional<std::vector<std::string>> LinuxDeviceManager::cdromDevices() const {
  if (!available()) return std::nullopt;
  std::error_code error;
  std::filesystem::directory_iterator entries(root_ / "class/scsi_device", error);
  if (error) return std::nullopt;
  std::vector<std::string> addresses;
  for (const auto& entry : entries) {
    const std::string address = entry.path().filename().string();
    if (!HostOf(address)) continue;
    if (ReadSysfsAttribute(entry.path() / "device/type") != std::to_string(kCdromType)) continue;
    addresses.push_back(address);
  }
  // The addresses are sorted as text, so "10:0:0:0" comes before "2:0:0:0".
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}

bool LinuxDeviceManager::removeDevice(std::string_view deviceId) {
  if (!available() || !PlainName(deviceId)) return false;
  const std::string address(deviceId);
  const auto host = HostOf(address);
  if (!host) return false;
  // Only CD/DVD drives are taken away: a disk removed by mistake could hold the system.
  const std::filesystem::path device = root_ / "class/scsi_device" / address / "device";
  if (ReadSysfsAttribute(device / "type") != std::to_string(kCdromType)) return false;
  // Where the host sits, found while its device still leads there.
  std::error_code error;
  auto hostFolder = std::filesystem::canonical(
      root_ / "class/scsi_host" / ("host" + std::to_string(*host)), error);
  // A host that cannot be resolved keeps an empty folder, which never lies under a PCI device, so
  // only the destructor's full rescan brings it back.
  if (error) hostFolder.clear();
  if (!WriteAttribute(device / "delete", "1")) return false;
  // The host is remembered only once the kernel has accepted the delete. A second drive on a host
  // already remembered keeps the first folder, since emplace leaves an existing key alone.
  removedHosts_.emplace(*host, hostFolder);
  return true;
}

bool LinuxDeviceManager::reenumerate(std::string_view instanceId) {
  if (!available()) return false;
  const auto folder = pciDevice(instanceId);
  return folder && rescanHosts(*folder);
}

bool LinuxDeviceManager::rescanHosts(const std::filesystem::path& under) {
  bool all = true;
  for (auto host = removedHosts_.begin(); host != removedHosts_.end();) {
    if (!under.empty() && !Under(host->second, under)) {
      ++host;
      continue;
    }
    const auto scan = root_ / "class/scsi_host" / ("host" + std::to_string(host->first)) / "scan";
    if (WriteAttribute(scan, "- - -")) {
      // A host is forgotten only after its scan write is accepted, and the iterator returned by
      // erase keeps the walk going.
      host = removedHosts_.erase(host);
    } else {
      all = false;
      ++host;
    }
  }
  // This is also true when no remembered host lies under `under`.
  return all;
}

}  // namespace zelkor::platform
