/*
 * Tests LinuxDeviceManager against a temporary folder laid out like /sys, built by FakeDeviceTree.
 * presentDevices reports only mass-storage PCI controllers, each with a driver key, hardware ids,
 * location text and bus address, and allocatedIo returns a controller's I/O port ranges.
 * removeDevice writes "1" into a CD/DVD device's delete attribute. reenumerate writes "- - -" into
 * the scan attribute of hosts under the given controller that still have removed devices, and the
 * destructor does the same for any host not yet restored. Without root rights, or without the
 * tree, every call fails and nothing is written.
 */
#include "platform/linux/linux_device_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace zelkor::platform {
namespace {

namespace fs = std::filesystem;

// A folder standing in for /sys: PCI devices with their class and resources, SCSI devices with
// their peripheral type and delete attribute, SCSI hosts with their scan attribute.
class FakeDeviceTree {
 public:
  // Each tree gets its own named folder under TempDir, wiped first so that leftovers from an
  // earlier run never appear as devices.
  explicit FakeDeviceTree(const std::string& name)
      : root_(fs::path(::testing::TempDir()) / ("devmgr-" + name)) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "bus/pci/devices");
    fs::create_directories(root_ / "class/scsi_device");
    fs::create_directories(root_ / "class/scsi_host");
  }
  // Errors are ignored because a destructor must not throw.
  ~FakeDeviceTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& root() const { return root_; }

  // The device's real folder lives under devices/pci0000:00, and bus/pci/devices/<slot> is a
  // relative symlink to it; the resource file is written only when there are lines, so the RAID
  // adapter has none.
  void addPci(const std::string& slot, const std::string& pciClass, const std::string& vendor,
              const std::string& device, const std::string& resource) {
    const fs::path dir = root_ / "devices/pci0000:00" / slot;
    fs::create_directories(dir);
    std::ofstream(dir / "class") << pciClass << "\n";
    std::ofstream(dir / "vendor") << vendor << "\n";
    std::ofstream(dir / "device") << device << "\n";
    if (!resource.empty()) std::ofstream(dir / "resource") << resource;
    fs::create_directory_symlink(fs::relative(dir, root_ / "bus/pci/devices"),
                                 root_ / "bus/pci/devices" / slot);
  }

  // A SCSI device at "host:channel:target:lun" on a host under the PCI device `slot`; its host
  // gets a scan attribute too.
  void addScsiDevice(const std::string& address, int type,
                     const std::string& slot = "0000:00:01.1") {
    // The host is named from the address part before the first colon: "3:0:1:0" gives "host3".
    const std::string host = "host" + address.substr(0, address.find(':'));
    const fs::path hostDir = root_ / "devices/pci0000:00" / slot / "ata1" / host;
    const fs::path dir = hostDir / address;
    fs::create_directories(dir);
    std::ofstream(dir / "type") << type << "\n";
    // An empty delete attribute that the manager writes into; deleted() reads it back, and an
    // empty result means no removal.
    std::ofstream(dir / "delete");
    fs::create_directories(root_ / "class/scsi_device" / address);
    fs::create_directory_symlink(fs::relative(dir, root_ / "class/scsi_device" / address),
                                 root_ / "class/scsi_device" / address / "device");
    // Only the first device on a host creates its scan file and scsi_host link, since creating the
    // symlink a second time would throw.
    if (!fs::exists(hostDir / "scan")) std::ofstream(hostDir / "scan");
    if (!fs::exists(root_ / "class/scsi_host" / host))
      fs::create_directory_symlink(fs::relative(hostDir, root_ / "class/scsi_host"),
                                   root_ / "class/scsi_host" / host);
  }

  std::string deleted(const std::string& address) const {
    return read(root_ / "class/scsi_device" / address / "device/delete");
  }
  std::string scanned(int host) const {
    return read(root_ / "class/scsi_host" / ("host" + std::to_string(host)) / "scan");
  }
  fs::path scanFile(int host) const {
    return root_ / "class/scsi_host" / ("host" + std::to_string(host)) / "scan";
  }
  // Truncating the scan files lets later checks see only writes made after this point.
  void clearScans(std::initializer_list<int> hosts) const {
    for (int host : hosts) std::ofstream(scanFile(host), std::ios::trunc);
  }

 private:
  static std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path root_;
};

// Builds one resource line as three 16-digit hex numbers, start, end and flags: Io(0x1F0, 0x1F7)
// gives "0x00000000000001f0 0x00000000000001f7 0x0000000000000101"; the AHCI case passes flags
// 0x40200 for a range that must not count as ports.
std::string Io(unsigned start, unsigned end, unsigned long long flags = 0x101) {
  char line[80];
  std::snprintf(line, sizeof line, "0x%016x 0x%016x 0x%016llx\n", start, end, flags);
  return line;
}
// An all-zero line, which the manager must skip; the native-mode controller keeps only its two
// real ranges.
const std::string kUnused = "0x0000000000000000 0x0000000000000000 0x0000000000000000\n";

// Going by the expected results, controllers of class 0x0101 get kIdeKey and those of 0x0106 and
// 0x0104 get kScsiKey, each numbered from 0000 in list order.
constexpr const char* kIdeKey = "{4D36E96A-E325-11CE-BFC1-08002BE10318}\\";
constexpr const char* kScsiKey = "{4D36E97B-E325-11CE-BFC1-08002BE10318}\\";

TEST(LinuxDeviceManager, TheDevicesAreTheMassStorageControllersWithTheirIoRanges) {
  FakeDeviceTree tree("controllers");
  // IDE in legacy mode: two command blocks, two 1-port control registers, a 16-port bus master.
  tree.addPci("0000:00:01.1", "0x010180", "0x8086", "0x7010",
              Io(0x1F0, 0x1F7) + Io(0x3F6, 0x3F6) + Io(0x170, 0x177) + Io(0x376, 0x376) +
                  Io(0xC000, 0xC00F));
  // A native-mode IDE controller whose ranges sit among unused BARs.
  tree.addPci("0000:00:0a.0", "0x01018F", "0x1095", "0x3112",
              kUnused + Io(0xD000, 0xD007) + Io(0xD008, 0xD00B) + kUnused);
  // AHCI: a memory BAR is no port range, even one that looks like ports.
  tree.addPci("0000:00:1f.2", "0x010601", "0x8086", "0x2922",
              Io(0x8000, 0x8007, 0x40200) + Io(0xE000, 0xE007));
  // A RAID adapter without I/O ports, a display and a network card that are no controllers.
  tree.addPci("0000:03:00.0", "0x010400", "0x1000", "0x0073", "");
  // The display and network devices have I/O ranges too, yet must not appear, since only
  // mass-storage classes count.
  tree.addPci("0000:00:02.0", "0x030000", "0x1234", "0x1111", Io(0xB000, 0xB007));
  tree.addPci("0000:00:03.0", "0x020000", "0x8086", "0x100e", Io(0xC040, 0xC047));

  // The second argument gives the manager the rights it needs; with false every call fails, as the
  // last test shows.
  LinuxDeviceManager manager(tree.root(), true);
  ASSERT_TRUE(manager.available());
  ASSERT_TRUE(manager.resourcesAvailable());
  const auto devices = manager.presentDevices();
  ASSERT_TRUE(devices);
  ASSERT_EQ(devices->size(), 4u);

  using R = std::vector<IoResource>;
  struct Expected {
    const char* address;
    std::string driverKey;
    const char* hardwareIds;
    const char* location;
    // The bus address packs device << 16 | function: device 1 function 1 is 0x10001, device 10 is
    // 0xA0000, and device 31 function 2 is 0x1F0002; bus 3 device 0 gives 0, since the bus number
    // is not part of it.
    std::uint32_t busAddress;
    R io;
  };
  const Expected expected[] = {
      {"0000:00:01.1", std::string(kIdeKey) + "0000", "PCI\\VEN_8086&DEV_7010",
       "PCI bus 0, device 1, function 1", 0x10001,
       R{{0x1F0, 0x1F7}, {0x3F6, 0x3F6}, {0x170, 0x177}, {0x376, 0x376}, {0xC000, 0xC00F}}},
      {"0000:00:0a.0", std::string(kIdeKey) + "0001", "PCI\\VEN_1095&DEV_3112",
       "PCI bus 0, device 10, function 0", 0xA0000, R{{0xD000, 0xD007}, {0xD008, 0xD00B}}},
      {"0000:00:1f.2", std::string(kScsiKey) + "0000", "PCI\\VEN_8086&DEV_2922",
       "PCI bus 0, device 31, function 2", 0x1F0002, R{{0xE000, 0xE007}}},
      {"0000:03:00.0", std::string(kScsiKey) + "0001", "PCI\\VEN_1000&DEV_0073",
       "PCI bus 3, device 0, function 0", 0, R{}},
  };
  for (std::size_t i = 0; i < devices->size(); ++i) {
    SCOPED_TRACE(expected[i].address);
    const DeviceProperties& device = (*devices)[i];
    EXPECT_EQ(device.instanceId, expected[i].address);
    EXPECT_EQ(device.driverKey, expected[i].driverKey);
    EXPECT_EQ(device.hardwareIds, expected[i].hardwareIds);
    EXPECT_EQ(device.location, expected[i].location);
    EXPECT_EQ(device.busAddress, expected[i].busAddress);
    EXPECT_EQ(manager.allocatedIo(device.instanceId), expected[i].io);
  }
  // An unknown slot, an empty id and ids containing ".." are all refused by allocatedIo and
  // reenumerate alike.
  for (const char* unknown : {"0000:00:09.0", "", "..", "../devices/pci0000:00/0000:00:01.1"}) {
    EXPECT_FALSE(manager.allocatedIo(unknown)) << unknown;
    EXPECT_FALSE(manager.reenumerate(unknown)) << unknown;
  }
}

TEST(LinuxDeviceManager, TakesAwayCdromDevicesAndRescansTheHostsUnderAController) {
  FakeDeviceTree tree("removal");
  tree.addPci("0000:00:01.1", "0x010180", "0x8086", "0x7010", Io(0x1F0, 0x1F7));
  tree.addPci("0000:00:1f.2", "0x010601", "0x8086", "0x2922", Io(0xE000, 0xE007));
  tree.addScsiDevice("0:0:0:0", 0, "0000:00:1f.2");  // disk
  tree.addScsiDevice("1:0:0:0", 5, "0000:00:01.1");  // DVD writer
  tree.addScsiDevice("2:0:0:0", 1, "0000:00:1f.2");  // tape
  tree.addScsiDevice("3:0:1:0", 5, "0000:00:1f.2");  // DVD-ROM
  tree.addScsiDevice("3:0:0:0", 0, "0000:00:1f.2");  // disk on the same host

  LinuxDeviceManager manager(tree.root(), true);
  // Only the type-5 devices are listed; disks (type 0) and the tape (type 1) are left out.
  EXPECT_EQ(manager.cdromDevices(), (std::vector<std::string>{"1:0:0:0", "3:0:1:0"}));
  EXPECT_FALSE(manager.removeDevice("0:0:0:0")) << "only CD/DVD drives are taken away";
  EXPECT_FALSE(manager.removeDevice("9:0:0:0"));
  EXPECT_TRUE(manager.removeDevice("1:0:0:0"));
  EXPECT_TRUE(manager.removeDevice("3:0:1:0"));
  EXPECT_EQ(tree.deleted("1:0:0:0"), "1");
  EXPECT_EQ(tree.deleted("3:0:1:0"), "1");
  for (const char* kept : {"0:0:0:0", "2:0:0:0", "3:0:0:0"}) EXPECT_EQ(tree.deleted(kept), "");
  // Removing writes no scan yet; hosts are rescanned only by reenumerate or the destructor.
  for (int host : {0, 1, 2, 3}) EXPECT_EQ(tree.scanned(host), "") << "host" << host;

  // The IDE controller brings back its own host only.
  EXPECT_TRUE(manager.reenumerate("0000:00:01.1"));
  EXPECT_EQ(tree.scanned(1), "- - -");
  EXPECT_EQ(tree.scanned(3), "");

  // A rescan the kernel refuses keeps its host for the next try.
  fs::remove(tree.scanFile(3));
  // With host 3's scan file gone the rescan fails and host 3 stays pending; once the file is back,
  // the next call scans it.
  EXPECT_FALSE(manager.reenumerate("0000:00:1f.2"));
  std::ofstream(tree.scanFile(3));
  // Host 1 was restored earlier; clearing its file shows that the AHCI rescan does not write it.
  tree.clearScans({1});
  EXPECT_TRUE(manager.reenumerate("0000:00:1f.2"));
  EXPECT_EQ(tree.scanned(3), "- - -");
  for (int host : {0, 1, 2}) EXPECT_EQ(tree.scanned(host), "") << "host" << host;

  // Everything came back: nothing left to rescan, and re-enumerating still succeeds.
  tree.clearScans({3});
  // Nothing is pending any more, so the call succeeds without writing.
  EXPECT_TRUE(manager.reenumerate("0000:00:1f.2"));
  EXPECT_EQ(tree.scanned(3), "");
}

TEST(LinuxDeviceManager, BringsBackWhatIsStillTakenAwayWhenDestroyed) {
  FakeDeviceTree tree("destructor");
  tree.addScsiDevice("0:0:0:0", 0);
  tree.addScsiDevice("4:0:0:0", 5);
  {
    LinuxDeviceManager manager(tree.root(), true);
    EXPECT_TRUE(manager.removeDevice("4:0:0:0"));
    EXPECT_EQ(tree.scanned(4), "");
  }
  // The destructor rescans host 4, whose device was still removed, and leaves host 0 alone.
  EXPECT_EQ(tree.scanned(4), "- - -");
  EXPECT_EQ(tree.scanned(0), "");

  // Already restored: the destructor writes nothing more.
  tree.clearScans({4});
  // 4:0:0:0 hangs under the default slot 0000:00:01.1, so this controller restores it; the scan is
  // then cleared to show that the destructor adds nothing.
  tree.addPci("0000:00:01.1", "0x010180", "0x8086", "0x7010", "");
  {
    LinuxDeviceManager manager(tree.root(), true);
    EXPECT_TRUE(manager.removeDevice("4:0:0:0"));
    EXPECT_TRUE(manager.reenumerate("0000:00:01.1"));
    tree.clearScans({4});
  }
  EXPECT_EQ(tree.scanned(4), "");
}

TEST(LinuxDeviceManager, IsNotAvailableWithoutTheRightToChangeTheTree) {
  FakeDeviceTree tree("rights");
  tree.addPci("0000:00:01.1", "0x010180", "0x8086", "0x7010", Io(0x1F0, 0x1F7));
  tree.addScsiDevice("1:0:0:0", 5);

  LinuxDeviceManager withoutRoot(tree.root(), false);
  EXPECT_FALSE(withoutRoot.available());
  EXPECT_FALSE(withoutRoot.resourcesAvailable());
  EXPECT_FALSE(withoutRoot.presentDevices());
  EXPECT_FALSE(withoutRoot.allocatedIo("0000:00:01.1"));
  EXPECT_FALSE(withoutRoot.cdromDevices());
  EXPECT_FALSE(withoutRoot.removeDevice("1:0:0:0"));
  // Nothing was written: the failed removal left the delete attribute empty.
  EXPECT_EQ(tree.deleted("1:0:0:0"), "");
  EXPECT_FALSE(withoutRoot.reenumerate("0000:00:01.1"));
  EXPECT_EQ(tree.scanned(1), "");

  // A root that does not exist counts as no device tree.
  LinuxDeviceManager withoutSysfs(tree.root() / "missing", true);
  EXPECT_FALSE(withoutSysfs.available());
  EXPECT_FALSE(withoutSysfs.removeDevice("1:0:0:0"));
}

}  // namespace
}  // namespace zelkor::platform
