// The Linux drives: sysfs walk, device types, addresses, opens; a real drive when there is one.
#include "platform/linux/linux_optical_drives.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "atapi/atapi_device.h"
#include "platform/linux/linux_platform.h"
#include "tests/support/fake_sysfs.h"

namespace zelkor::platform {
namespace {

namespace fs = std::filesystem;

class LinuxDrivesTest : public ::testing::Test {
 protected:
  // The folder is named after the running test, so no two tests share a fake tree.
  testing::FakeSysfs fake{
      fs::path(::testing::TempDir()) /
      ("linux-drives-" +
       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))};
};

TEST_F(LinuxDrivesTest, RootsAreTheSrDevicesInNumberOrder) {
  // The last argument is the device type that sysfs reports. Here "5" leads to CdRom and "0" to
  // Unknown.
  fake.addDevice("sr10", "33:0:0:0", "5");
  fake.addDevice("sr2", "3:0:1:0", "5");
  fake.addDevice("sda", "0:0:0:0", "0");
  fake.addDevice("sr3", "4:0:0:0", "0");
  LinuxOpticalDrives drives(fake.sysfs(), fake.dev());
  // Sorted by number: a plain text sort would put sr10 before sr2. sda is in the tree but is no sr
  // device, so it is left out.
  EXPECT_EQ(*drives.logicalDriveRoots(), (std::vector<std::string>{"sr2", "sr3", "sr10"}));
  EXPECT_EQ(drives.driveType("sr2"), DriveType::CdRom);
  EXPECT_EQ(drives.driveType("sr3"), DriveType::Unknown);
  EXPECT_EQ(drives.driveType("sda"), DriveType::NoRoot);
  // An sr name missing from sysfs is NoRoot, the same as a name that is no drive.
  EXPECT_EQ(drives.driveType("sr7"), DriveType::NoRoot);

  LinuxOpticalDrives nothing(fake.sysfs() / "missing", fake.dev());
  // A sysfs root that does not exist gives no list at all, not an empty one.
  EXPECT_FALSE(nothing.logicalDriveRoots());
}

TEST_F(LinuxDrivesTest, AddressesComeFromSysfsWithHostsRankedDensely) {
  fake.addDevice("sr0", "33:0:0:0", "5");
  fake.addDevice("sr1", "3:2:1:4", "5");
  LinuxOpticalDrives drives(fake.sysfs(), fake.dev());
  // systemAddress keeps sysfs's host number, 33, as it stands.
  const auto own = drives.systemAddress("sr0");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->host, 33u);
  // programAddress ranks the hosts present: host 3, the lowest, becomes 0, and host 33 becomes 1.
  const auto first = drives.programAddress("sr1");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (ScsiAddress{0, 2, 1, 4}));
  EXPECT_EQ(drives.programAddress("sr0")->portNumber, 1);

  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"1:0:0:0", true},    {"12:3:45:6", true}, {"1:0:0", false},
               {"1:0:0:0:0", false}, {"a:0:0:0", false},  {"", false}};
  // Only four colon-separated decimal numbers parse. Three or five parts, a letter, or empty text
  // are refused.
  for (const auto& c : cases) EXPECT_EQ(ParseSysfsAddress(c.text).has_value(), c.valid) << c.text;
}

TEST_F(LinuxDrivesTest, OpensKeepTheirErrorNumber) {
  fake.addDevice("sr0", "1:0:0:0", "5");
  LinuxOpticalDrives drives(fake.sysfs(), fake.dev());
  // sysfs lists sr0, but there is no node under dev yet, so the open fails with file-not-found.
  const OpenedDrive missing = drives.open("sr0");
  EXPECT_FALSE(missing.handle);
  EXPECT_EQ(missing.osError, kErrorFileNotFound);
  // EACCES and EPERM both map to access denied; any other errno, such as ENXIO, passes through
  // unchanged.
  EXPECT_EQ(OpenErrorCode(EACCES), kErrorAccessDenied);
  EXPECT_EQ(OpenErrorCode(EPERM), kErrorAccessDenied);
  EXPECT_EQ(OpenErrorCode(ENXIO), ENXIO);

  // A node that is no SCSI device opens, answers the address from sysfs, and refuses SG_IO.
  fake.addNode("sr0");
  // addNode creates the node under dev, so this open succeeds.
  OpenedDrive opened = drives.open("sr0");
  ASSERT_TRUE(opened.handle);
  // The node is no SCSI device, yet the address is still answered, from sysfs.
  const auto address = opened.handle->queryAddress();
  ASSERT_TRUE(address);
  EXPECT_TRUE(address->valid);
  std::array<std::uint8_t, 96> data{};
  ScsiCommand inquiry;
  // A standard INQUIRY that asks for 96 bytes, the size of data.
  inquiry.cdb = {0x12, 0, 0, 0, 96};
  inquiry.direction = DataDirection::In;
  inquiry.data = data;
  inquiry.timeoutSeconds = 5;
  // A plain node refuses SG_IO, so the transport fails and an OS error number is kept.
  const ScsiOutcome outcome = opened.handle->execute(inquiry);
  EXPECT_FALSE(outcome.transportOk);
  EXPECT_NE(outcome.osError, 0);
}

TEST(LinuxRealDrive, IdentifiesTheDrivesOfThisMachine) {
  LinuxOpticalDrives probe;
  const auto roots = probe.logicalDriveRoots();
  // Runs against this machine's real /sys and /dev, and skips where no sr drive exists.
  if (!roots || roots->empty()) GTEST_SKIP() << "this machine has no CD/DVD drive";
  auto platform = MakeLinuxPlatform();
  atapi::AtapiDevice device(atapi::DeviceServices::Of(*platform));
  // Drives may be listed yet not open, for example without permission. That case is a skip that
  // reports the error, not a failure.
  if (device.DriveCount() == 0) {
    GTEST_SKIP() << "the drives cannot be opened (error " << device.LastOsError() << ")";
  }
  for (int i = 0; i < device.DriveCount(); ++i) {
    EXPECT_FALSE(device.DriveAt(i)->rootPath.empty());
  }
}

}  // namespace
}  // namespace zelkor::platform
