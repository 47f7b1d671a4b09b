// The drive-letter walk and the pass-through drives of the NT family, as far as a machine
// without CD/DVD drives (Wine's) shows them: the letters, their types and devices, opening
// what is not a drive, and an enumeration that finds nothing, through either transport.
#include "platform/windows/windows_optical_drives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "atapi/atapi_device.h"
#include "platform/clock.h"
#include "platform/system_facts.h"
#include "platform/windows/windows_aspi_layer.h"

namespace zelkor::platform {
namespace {

// A letter no drive of the machine has.
std::string FreeRoot(const std::vector<std::string>& roots) {
  for (char letter = 'Z'; letter >= 'D'; --letter) {
    const std::string root = std::string(1, letter) + ":\\";
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) return root;
  }
  return {};
}

TEST(WindowsOpticalDrives, WalksEveryLetterAndFindsNoCdDvdDriveHere) {
  WindowsOpticalDrives drives;
  const auto roots = drives.logicalDriveRoots();
  ASSERT_TRUE(roots);
  ASSERT_NE(std::find(roots->begin(), roots->end(), "C:\\"), roots->end());
  EXPECT_EQ(drives.driveType("C:\\"), DriveType::Fixed);
  for (const std::string& root : *roots) {
    EXPECT_NE(drives.driveType(root), DriveType::CdRom) << root << ": this machine has none";
  }
  const std::string free = FreeRoot(*roots);
  ASSERT_FALSE(free.empty());
  EXPECT_EQ(drives.driveType(free), DriveType::NoRoot);

  // A letter names a device of the system; a free one names none.
  const auto device = drives.deviceName("C:\\");
  ASSERT_TRUE(device);
  EXPECT_FALSE(device->empty());
  EXPECT_FALSE(drives.deviceName(free));
  EXPECT_FALSE(drives.deviceName("sr0"));
}

TEST(WindowsOpticalDrives, OpeningWhatIsNoDriveGivesTheSystemsError) {
  WindowsOpticalDrives drives;
  const auto roots = drives.logicalDriveRoots();
  ASSERT_TRUE(roots);
  for (const std::string& root : {std::string("sr0"), std::string(""), FreeRoot(*roots)}) {
    SCOPED_TRACE(root);
    const OpenedDrive opened = drives.open(root);
    EXPECT_FALSE(opened.handle);
    EXPECT_EQ(opened.osError, kErrorFileNotFound);
    EXPECT_FALSE(drives.systemAddress(root));
  }
}

class NtFacts final : public SystemFacts {
 public:
  OsFamily family() const override { return OsFamily::WinNT; }
  std::optional<bool> queryWow64() const override { return false; }
  AdministratorsMembership administratorsMembership() const override { return {}; }
  PrivilegeStep enableShutdownPrivilege() override { return PrivilegeStep::Enabled; }
  bool performRestart() override { return false; }
};

// The start-up scan on this machine: no drive, whether through the pass-through or through the
// ASPI layer the system offers, and no error box.
TEST(WindowsOpticalDrives, TheStartUpScanFindsNoDriveThroughEitherTransport) {
  SteadyClock clock;
  NtFacts facts;
  WindowsOpticalDrives drives;
  WindowsAspiLayer aspi;
  for (const bool aspiPreferred : {false, true}) {
    SCOPED_TRACE(aspiPreferred);
    atapi::DeviceServices services;
    services.clock = &clock;
    services.facts = &facts;
    services.drives = &drives;
    services.aspi = &aspi;
    services.aspiPreferred = aspiPreferred;
    int errors = 0;
    services.showError = [&](const std::string&, const std::string&) { ++errors; };
    const atapi::AtapiDevice device(services);
    EXPECT_EQ(device.DriveCount(), 0);
    EXPECT_EQ(errors, 0);
  }
}

}  // namespace
}  // namespace zelkor::platform
