// Claiming a drive by its root: the device path the root names, and the refusals for roots that
// name no drive. Wine shares volume devices freely, so a drive held by another program can only
// be refused on Windows itself.
#include "platform/windows/windows_drive_claims.h"

#include <gtest/gtest.h>

#include "platform/optical_drives.h"

namespace zelkor::platform {
namespace {

TEST(WindowsDriveClaims, TheRootNamesTheDevice) {
  const struct {
    const char* root;
    const char* device;
  } cases[] = {
      {"D:\\", "\\\\.\\D:"}, {"e:", "\\\\.\\e:"}, {"D:\\x", ""}, {"D", ""},
      {"1:\\", ""},          {"sr0", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DriveDevicePath(c.root), c.device) << c.root;
}

TEST(WindowsDriveClaims, ARootWithoutADriveIsRefused) {
  WindowsDriveClaims claims;
  for (const char* root : {"sr0", "Q:\\"}) {
    const ClaimResult result = claims.claim(root);
    EXPECT_EQ(result.claim, nullptr) << root;
    EXPECT_EQ(result.osError, kErrorFileNotFound) << root;
  }
}

}  // namespace
}  // namespace zelkor::platform
