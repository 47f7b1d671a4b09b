// Claiming a Linux drive for a flash, on folders standing in for /sys and /dev: the media-change
// polling paused and its value put back, whatever it was; a claim that cannot pause the polling
// still holds the drive and says so. (The exclusive open itself needs a real block device: the
// guest run checks it.)
#include "platform/linux/linux_drive_claims.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/optical_drives.h"
#include "tests/support/own_temp_folder.h"

namespace zelkor::platform {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

class LinuxDriveClaimsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "sys/block/sr0");
    fs::create_directories(root_ / "dev");
    std::ofstream(root_ / "dev/sr0");
  }
  fs::path polling() const { return root_ / "sys/block/sr0/events_poll_msecs"; }

  fs::path root_ = testing::OwnTempFolder("drive-claims-", "");
  LinuxDriveClaims claims_{root_ / "sys", root_ / "dev"};
};

TEST_F(LinuxDriveClaimsTest, PausesThePollingAndPutsBackWhatWasThere) {
  for (const char* previous : {"-1", "2000", "0"}) {
    SCOPED_TRACE(previous);
    std::ofstream(polling()) << previous << "\n";
    ClaimResult result = claims_.claim("sr0");
    ASSERT_NE(result.claim, nullptr);
    EXPECT_EQ(result.note, "");
    EXPECT_EQ(Text(polling()), "0");
    result.claim.reset();
    EXPECT_EQ(Text(polling()), previous);
  }
}

TEST_F(LinuxDriveClaimsTest, WithoutThePollingAttributeTheDriveIsStillClaimed) {
  ClaimResult result = claims_.claim("sr0");
  ASSERT_NE(result.claim, nullptr);
  EXPECT_NE(result.note.find("cannot be read"), std::string::npos) << result.note;
  result.claim.reset();
  EXPECT_FALSE(fs::exists(polling())) << "nothing is written where nothing was";
}

TEST_F(LinuxDriveClaimsTest, ANameThatIsNoDriveOrAMissingNodeIsRefused) {
  for (const char* root : {"sda", "sr", "sr0x", "sr1"}) {
    SCOPED_TRACE(root);
    const ClaimResult result = claims_.claim(root);
    EXPECT_EQ(result.claim, nullptr);
    EXPECT_EQ(result.osError, kErrorFileNotFound);
  }
}

}  // namespace
}  // namespace zelkor::platform
