// The Linux drives: sysfs walk, device types, addresses, opens; a real drive when there is one.
#include "platform/linux/linux_optical_drives.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "atapi/atapi_device.h"
#include "platform/linux/linux_platform.h"

namespace zelkor::platform {
namespace {

namespace fs = std::filesystem;

class LinuxDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) /
           ("linux-drives-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    fs::create_directories(root / "sys/class/block");
    fs::create_directories(root / "dev");
  }
  void TearDown() override { fs::remove_all(root); }

  // A block device as the kernel lays it out: the class link, the device folder named by its
  // SCSI address, and the device's peripheral type.
  void AddDevice(const std::string& name, const std::string& address, const std::string& type) {
    const fs::path device = root / "sys/devices/pci0000:00/host" / address / address;
    fs::create_directories(device / "block" / name);
    std::ofstream(device / "type") << type << "\n";
    fs::create_directory_symlink("../..", device / "block" / name / "device");
    fs::create_directory_symlink(fs::relative(device / "block" / name, root / "sys/class/block"),
                                 root / "sys/class/block" / name);
  }

  fs::path root;
};

TEST_F(LinuxDrivesTest, RootsAreTheSrDevicesInNumberOrder) {
  AddDevice("sr10", "33:0:0:0", "5");
  AddDevice("sr2", "3:0:1:0", "5");
  AddDevice("sda", "0:0:0:0", "0");
  AddDevice("sr3", "4:0:0:0", "0");
  LinuxOpticalDrives drives(root / "sys", root / "dev");
  EXPECT_EQ(*drives.logicalDriveRoots(), (std::vector<std::string>{"sr2", "sr3", "sr10"}));
  EXPECT_EQ(drives.driveType("sr2"), DriveType::CdRom);
  EXPECT_EQ(drives.driveType("sr3"), DriveType::Unknown);
  EXPECT_EQ(drives.driveType("sda"), DriveType::NoRoot);
  EXPECT_EQ(drives.driveType("sr7"), DriveType::NoRoot);

  LinuxOpticalDrives nothing(root / "missing", root / "dev");
  EXPECT_FALSE(nothing.logicalDriveRoots());
}

TEST_F(LinuxDrivesTest, AddressesComeFromSysfsWithHostsRankedDensely) {
  AddDevice("sr0", "33:0:0:0", "5");
  AddDevice("sr1", "3:2:1:4", "5");
  LinuxOpticalDrives drives(root / "sys", root / "dev");
  const auto own = drives.sysfsAddress("sr0");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->host, 33u);
  const auto first = drives.programAddress("sr1");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (ScsiAddress{0, 2, 1, 4}));
  EXPECT_EQ(drives.programAddress("sr0")->portNumber, 1);

  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"1:0:0:0", true},    {"12:3:45:6", true}, {"1:0:0", false},
               {"1:0:0:0:0", false}, {"a:0:0:0", false},  {"", false}};
  for (const auto& c : cases) EXPECT_EQ(ParseSysfsAddress(c.text).has_value(), c.valid) << c.text;
}

TEST_F(LinuxDrivesTest, OpensKeepTheirErrorNumber) {
  AddDevice("sr0", "1:0:0:0", "5");
  LinuxOpticalDrives drives(root / "sys", root / "dev");
  const OpenedDrive missing = drives.open("sr0");
  EXPECT_FALSE(missing.handle);
  EXPECT_EQ(missing.osError, kErrorFileNotFound);
  EXPECT_EQ(OpenErrorCode(EACCES), kErrorAccessDenied);
  EXPECT_EQ(OpenErrorCode(EPERM), kErrorAccessDenied);
  EXPECT_EQ(OpenErrorCode(ENXIO), ENXIO);

  // A node that is no SCSI device opens, answers the address from sysfs, and refuses SG_IO.
  std::ofstream(root / "dev/sr0") << "not a drive";
  OpenedDrive opened = drives.open("sr0");
  ASSERT_TRUE(opened.handle);
  const auto address = opened.handle->queryAddress();
  ASSERT_TRUE(address);
  EXPECT_TRUE(address->valid);
  std::array<std::uint8_t, 96> data{};
  ScsiCommand inquiry;
  inquiry.cdb = {0x12, 0, 0, 0, 96};
  inquiry.direction = DataDirection::In;
  inquiry.data = data;
  inquiry.timeoutSeconds = 5;
  const ScsiOutcome outcome = opened.handle->execute(inquiry);
  EXPECT_FALSE(outcome.transportOk);
  EXPECT_NE(outcome.osError, 0);
}

TEST(LinuxRealDrive, IdentifiesTheDrivesOfThisMachine) {
  LinuxOpticalDrives probe;
  const auto roots = probe.logicalDriveRoots();
  if (!roots || roots->empty()) GTEST_SKIP() << "this machine has no CD/DVD drive";
  auto platform = MakeLinuxPlatform();
  atapi::AtapiDevice device(atapi::DeviceServices::Of(*platform));
  if (device.DriveCount() == 0) {
    GTEST_SKIP() << "the drives cannot be opened (error " << device.LastOsError() << ")";
  }
  for (int i = 0; i < device.DriveCount(); ++i) {
    EXPECT_FALSE(device.DriveAt(i)->rootPath.empty());
  }
}

}  // namespace
}  // namespace zelkor::platform
