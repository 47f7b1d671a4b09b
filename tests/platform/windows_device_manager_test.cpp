// The device tree through Wine's setupapi.dll and cfgmgr32.dll: the functions are found, every
// present device is listed with readable properties, and what names no device is refused. No
// device is ever removed here.
#include "platform/windows/windows_device_manager.h"

#include <gtest/gtest.h>

namespace zelkor::platform {
namespace {

constexpr const char* kNoDevice = "ZELKOR\\NO_SUCH_DEVICE\\0000";

TEST(WindowsDeviceManager, ListsThePresentDevicesAndRefusesUnknownOnes) {
  WindowsDeviceManager devices;
  ASSERT_TRUE(devices.available());
  const auto present = devices.presentDevices();
  ASSERT_TRUE(present);
  for (const DeviceProperties& device : *present) {
    EXPECT_FALSE(device.instanceId.empty()) << device.description;
  }
  // This machine has no CD/DVD drive, so its CD-ROM interface lists no device.
  const auto cdroms = devices.cdromDevices();
  ASSERT_TRUE(cdroms);
  EXPECT_TRUE(cdroms->empty());

  EXPECT_FALSE(devices.allocatedIo(kNoDevice));
  EXPECT_FALSE(devices.reenumerate(kNoDevice));
  EXPECT_FALSE(devices.removeDevice(kNoDevice));
}

}  // namespace
}  // namespace zelkor::platform
