#pragma once
// The device tree on Linux, read from and written through sysfs.
//
// The devices are the PCI devices of the mass-storage class (bus/pci/devices/*/class 0x01xxxx),
// named by their PCI address: subclass 01 is filed as an IDE controller, every other subclass as
// an adapter the kernel drives through its SCSI layer, each numbered within its class in address
// order. Their I/O ranges are the resources of the `resource` file flagged as I/O.
//
// The CD-ROM devices are the SCSI devices of peripheral type 5, named by their address
// "host:channel:target:lun". One is taken away from the kernel by writing "1" to its `delete`
// attribute; its host is remembered, and re-enumerating the PCI device the host sits under
// writes "- - -" (every channel, target and LUN) to that host's `scan` attribute, so the kernel
// finds the drive again. Whatever is still taken away when the object is destroyed is rescanned
// then, so leaving the program normally or through an exception brings the drives back; cover
// signals by making sure the object's owner is destroyed on them.
//
// The writes need root and a writable sysfs; without them the object is not available and every
// operation fails quietly.
#include <filesystem>
#include <map>

#include "platform/device_manager.h"

namespace zelkor::platform {

class LinuxDeviceManager final : public DeviceManager {
 public:
  // `root` stands for /sys; `rootRights` tells whether the process may change the device tree
  // (by default: it runs as root).
  explicit LinuxDeviceManager(std::filesystem::path root = "/sys", bool rootRights = RunsAsRoot());
  ~LinuxDeviceManager() override;
  LinuxDeviceManager(const LinuxDeviceManager&) = delete;
  LinuxDeviceManager& operator=(const LinuxDeviceManager&) = delete;

  bool available() const override;
  bool resourcesAvailable() const override { return available(); }
  // The mass-storage controllers, sorted by PCI address.
  std::optional<std::vector<DeviceProperties>> presentDevices() const override;
  std::optional<std::vector<IoResource>> allocatedIo(std::string_view instanceId) const override;
  // The addresses of the CD/DVD drives, sorted.
  std::optional<std::vector<std::string>> cdromDevices() const override;
  bool removeDevice(std::string_view deviceId) override;
  // Rescans the remembered hosts under the PCI device `instanceId`; true when the device exists
  // and every rescan was accepted. A host whose rescan failed stays remembered.
  bool reenumerate(std::string_view instanceId) override;

  static bool RunsAsRoot();

 private:
  // The sysfs folder of the PCI device `address`; nullopt when there is none.
  std::optional<std::filesystem::path> pciDevice(std::string_view address) const;
  // Rescans the remembered hosts that lie under `under` (all of them when empty).
  bool rescanHosts(const std::filesystem::path& under);

  std::filesystem::path root_;
  bool rootRights_;
  // The hosts whose drives were taken away, by number, with the host's resolved sysfs folder.
  std::map<int, std::filesystem::path> removedHosts_;
};

}  // namespace zelkor::platform
