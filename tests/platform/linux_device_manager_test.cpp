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
  explicit FakeDeviceTree(const std::string& name)
      : root_(fs::path(::testing::TempDir()) / ("devmgr-" + name)) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "bus/pci/devices");
    fs::create_directories(root_ / "class/scsi_device");
    fs::create_directories(root_ / "class/scsi_host");
  }
  ~FakeDeviceTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& root() const { return root_; }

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

  // A SCSI device at "host:channel:target:lun"; its host gets a scan attribute too.
  void addScsiDevice(const std::string& address, int type) {
    const std::string host = "host" + address.substr(0, address.find(':'));
    const fs::path hostDir = root_ / "devices/pci0000:00/0000:00:01.1" / host;
    const fs::path dir = hostDir / address;
    fs::create_directories(dir);
    std::ofstream(dir / "type") << type << "\n";
    std::ofstream(dir / "delete");
    fs::create_directories(root_ / "class/scsi_device" / address);
    fs::create_directory_symlink(fs::relative(dir, root_ / "class/scsi_device" / address),
                                 root_ / "class/scsi_device" / address / "device");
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

std::string Io(unsigned start, unsigned end, unsigned long long flags = 0x101) {
  char line[80];
  std::snprintf(line, sizeof line, "0x%016x 0x%016x 0x%016llx\n", start, end, flags);
  return line;
}
const std::string kUnused = "0x0000000000000000 0x0000000000000000 0x0000000000000000\n";

TEST(LinuxDeviceManager, FindsMassStorageControllersWithTheirCommandBlocks) {
  FakeDeviceTree tree("controllers");
  // IDE in legacy mode: two command blocks, two 1-port control registers, a 16-port bus master.
  tree.addPci("0000:00:01.1", "0x010180", "0x8086", "0x7010",
              Io(0x1F0, 0x1F7) + Io(0x3F6, 0x3F6) + Io(0x170, 0x177) + Io(0x376, 0x376) +
                  Io(0xC000, 0xC00F));
  // A native-mode IDE controller whose upper-case ids and ranges sit among unused BARs.
  tree.addPci("0000:00:0a.0", "0x01018F", "0x1095", "0x3112",
              kUnused + Io(0xD000, 0xD007) + Io(0xD008, 0xD00B) + kUnused);
  // AHCI: an 8-byte memory BAR (even one that looks like ports) is no port range.
  tree.addPci("0000:00:1f.2", "0x010601", "0x8086", "0x2922",
              Io(0x8000, 0x8007, 0x40200) + Io(0xE000, 0xE007));
  // A RAID adapter without I/O ports, a display and a network card that are no controllers.
  tree.addPci("0000:03:00.0", "0x010400", "0x1000", "0x0073", "");
  tree.addPci("0000:00:02.0", "0x030000", "0x1234", "0x1111", Io(0xB000, 0xB007));
  tree.addPci("0000:00:03.0", "0x020000", "0x8086", "0x100e", Io(0xC040, 0xC047));

  LinuxDeviceManager manager(tree.root(), true);
  ASSERT_TRUE(manager.available());
  const auto controllers = manager.storageControllers();
  ASSERT_EQ(controllers.size(), 4u);

  struct Expected {
    const char* name;
    ControllerKind kind;
    std::uint16_t vendor, device;
    std::vector<std::uint16_t> bases;
  };
  const Expected expected[] = {
      {"0000:00:01.1", ControllerKind::Ide, 0x8086, 0x7010, {0x1F0, 0x170}},
      {"0000:00:0a.0", ControllerKind::Ide, 0x1095, 0x3112, {0xD000}},
      {"0000:00:1f.2", ControllerKind::Scsi, 0x8086, 0x2922, {0xE000}},
      {"0000:03:00.0", ControllerKind::Scsi, 0x1000, 0x0073, {}},
  };
  for (std::size_t i = 0; i < controllers.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(controllers[i].name, expected[i].name);
    EXPECT_EQ(controllers[i].kind, expected[i].kind);
    EXPECT_EQ(controllers[i].vendorId, expected[i].vendor);
    EXPECT_EQ(controllers[i].deviceId, expected[i].device);
    std::vector<std::uint16_t> bases;
    for (const auto& range : controllers[i].ioRanges) {
      EXPECT_EQ(range.length, 8);
      bases.push_back(range.base);
    }
    EXPECT_EQ(bases, expected[i].bases);
  }
}

TEST(LinuxDeviceManager, TakesAwayOnlyCdromDevicesAndRescansExactlyTheirHosts) {
  FakeDeviceTree tree("removal");
  tree.addScsiDevice("0:0:0:0", 0);  // disk
  tree.addScsiDevice("1:0:0:0", 5);  // DVD writer
  tree.addScsiDevice("2:0:0:0", 1);  // tape
  tree.addScsiDevice("3:0:1:0", 5);  // DVD-ROM as slave
  tree.addScsiDevice("3:0:0:0", 0);  // disk on the same host

  LinuxDeviceManager manager(tree.root(), true);
  EXPECT_EQ(manager.removeCdromDevices(), 2);
  EXPECT_EQ(tree.deleted("1:0:0:0"), "1");
  EXPECT_EQ(tree.deleted("3:0:1:0"), "1");
  for (const char* kept : {"0:0:0:0", "2:0:0:0", "3:0:0:0"}) EXPECT_EQ(tree.deleted(kept), "");
  for (int host : {0, 1, 2, 3}) EXPECT_EQ(tree.scanned(host), "") << "host" << host;

  // A rescan the kernel refuses keeps its host for the next try.
  fs::remove(tree.scanFile(3));
  EXPECT_FALSE(manager.rescan());
  EXPECT_EQ(tree.scanned(1), "- - -");
  std::ofstream(tree.scanFile(3));
  tree.clearScans({1});
  EXPECT_TRUE(manager.rescan());
  EXPECT_EQ(tree.scanned(1), "");
  EXPECT_EQ(tree.scanned(3), "- - -");
  for (int host : {0, 2}) EXPECT_EQ(tree.scanned(host), "") << "host" << host;

  // Everything came back: nothing left to rescan.
  tree.clearScans({3});
  EXPECT_TRUE(manager.rescan());
  for (int host : {0, 1, 2, 3}) EXPECT_EQ(tree.scanned(host), "") << "host" << host;
}

TEST(LinuxDeviceManager, BringsBackWhatIsStillTakenAwayWhenDestroyed) {
  FakeDeviceTree tree("destructor");
  tree.addScsiDevice("0:0:0:0", 0);
  tree.addScsiDevice("4:0:0:0", 5);
  {
    LinuxDeviceManager manager(tree.root(), true);
    EXPECT_EQ(manager.removeCdromDevices(), 1);
    EXPECT_EQ(tree.scanned(4), "");
  }
  EXPECT_EQ(tree.scanned(4), "- - -");
  EXPECT_EQ(tree.scanned(0), "");

  // Already restored: the destructor writes nothing more.
  tree.clearScans({4});
  {
    LinuxDeviceManager manager(tree.root(), true);
    EXPECT_EQ(manager.removeCdromDevices(), 1);
    EXPECT_TRUE(manager.rescan());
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
  EXPECT_TRUE(withoutRoot.storageControllers().empty());
  EXPECT_EQ(withoutRoot.removeCdromDevices(), 0);
  EXPECT_EQ(tree.deleted("1:0:0:0"), "");
  EXPECT_FALSE(withoutRoot.rescan());
  EXPECT_EQ(tree.scanned(1), "");

  LinuxDeviceManager withoutSysfs(tree.root() / "missing", true);
  EXPECT_FALSE(withoutSysfs.available());
  EXPECT_EQ(withoutSysfs.removeCdromDevices(), 0);
}

}  // namespace
}  // namespace zelkor::platform
