#pragma once
// The device tree on Linux, read from and written through sysfs.
//
// Storage controllers are the PCI devices of the mass-storage class (bus/pci/devices/*/class
// 0x01xxxx): subclass 01 is an IDE controller, every other subclass an adapter the kernel drives
// through its SCSI layer. Their I/O ranges come from the `resource` file; only the 8-port
// ranges flagged as I/O are kept, as those are the command blocks a port scan probes.
//
// CD/DVD drives (SCSI devices of peripheral type 5) are taken away from the kernel by writing
// "1" to their `delete` attribute; the hosts they sat on are remembered, and a rescan writes
// "- - -" (every channel, target and LUN) to those hosts' `scan` attribute so the kernel finds
// the drives again. Whatever is still taken away when the object is destroyed is rescanned
// then, so leaving the program normally or through an exception brings the drives back;
// cover signals by making sure the object's owner is destroyed on them.
//
// Both writes need root and a writable sysfs; without them the object is not available and
// every operation fails quietly (no controllers, nothing removed, rescan false).
#include <filesystem>
#include <set>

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
  // Sorted by PCI address.
  std::vector<StorageController> storageControllers() const override;
  int removeCdromDevices() override;
  // Rescans the hosts whose drives were taken away; true when every rescan was accepted (and
  // when nothing was taken away and the object is available). A host whose rescan failed stays
  // remembered for the next rescan.
  bool rescan() override;

  static bool RunsAsRoot();

 private:
  std::filesystem::path root_;
  bool rootRights_;
  std::set<int> removedHosts_;
};

}  // namespace zelkor::platform
