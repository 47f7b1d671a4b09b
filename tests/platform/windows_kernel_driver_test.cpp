// The kernel driver's device on a machine where it is not installed: opening fails with the
// system's error and nothing is left open. No service is ever started here.
#include "platform/windows/windows_kernel_driver.h"

#include <gtest/gtest.h>

namespace zelkor::platform {
namespace {

TEST(WindowsKernelDriver, AnUninstalledDriverDoesNotOpen) {
  WindowsKernelDriver driver;
  EXPECT_TRUE(driver.needsInstalledFiles());
  EXPECT_FALSE(driver.takesStandInFiles());
  int osError = 0;
  EXPECT_FALSE(driver.open("\\\\.\\MtkSys", osError));
  EXPECT_EQ(osError, 2) << "file not found: the driver is not there";
  osError = 0;
  EXPECT_FALSE(driver.open("\\\\.\\mtkvxd.vxd", osError));
  EXPECT_NE(osError, 0);
}

}  // namespace
}  // namespace zelkor::platform
