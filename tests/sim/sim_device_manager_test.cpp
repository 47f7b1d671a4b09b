// The simulated machine's device tree: a drive it removes leaves the system's views but not the
// ports, re-enumerating its controller brings it back, and a sandbox of the machine's own
// remembers what was removed.
#include "sim/sim_device_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/simulated_machine.h"

namespace zelkor::sim {
namespace {

std::filesystem::path Write(const std::string& name, const std::string& text) {
  const auto file = std::filesystem::path(::testing::TempDir()) / ("sim-devices-" + name + ".toml");
  std::ofstream(file) << text;
  return file;
}

// D: on the secondary channel of the built-in controller, E: on a card, F: off the IDE bus and
// seen by the ASPI layer too.
constexpr const char* kMachine = R"(
[ports]
[[ports.controller]]
base = 0xE800
instance_id = 'PCI\card'
[[drive]]
root = 'D:\'
ide_base = 0x170
[[drive]]
root = 'E:\'
ide_base = 0xE800
[[drive]]
root = 'F:\'
device_id = 'SCSI\CdRomF\0'
[aspi]
[[aspi.device]]
drive = 'F:\'
)";

std::vector<std::string> Roots(SimulatedMachine& machine) {
  return machine.opticalDrives().logicalDriveRoots().value_or(std::vector<std::string>{"?"});
}

TEST(SimDeviceManager, RemovedDrivesLeaveThePassThroughAndComeBackWithTheirController) {
  auto machine = LoadSimulatedMachine(Write("views", kMachine));
  platform::DeviceManager& devices = machine->deviceManager();
  const auto ids = devices.cdromDevices();
  ASSERT_TRUE(ids);
  ASSERT_EQ(*ids, (std::vector<std::string>{"IDE\\CdRomDVDRW_18X18X12X\\0",
                                            "IDE\\CdRomDVDRW_18X18X12X\\1", "SCSI\\CdRomF\\0"}));
  for (const std::string& id : *ids) EXPECT_TRUE(devices.removeDevice(id)) << id;
  EXPECT_EQ(devices.cdromDevices(), std::vector<std::string>{});

  EXPECT_EQ(Roots(*machine), std::vector<std::string>{});
  EXPECT_EQ(machine->opticalDrives().driveType("E:\\"), platform::DriveType::NoRoot);
  EXPECT_EQ(machine->opticalDrives().open("D:\\").osError, platform::kErrorFileNotFound);
  platform::AspiLayer& aspi = *machine->aspi();
  ASSERT_TRUE(aspi.load());
  std::uint8_t type = 0;
  EXPECT_EQ(aspi.deviceType(0, 0, 0, type), platform::aspi::kNoDevice);
  // The ports lie below the system: the drives still answer there.
  EXPECT_NE(machine->portIo().inByte(0x177), 0x7F);
  EXPECT_NE(machine->portIo().inByte(0xE807), 0x7F);

  // The card brings back its own drive only; a drive off the bus belongs to the built-in one.
  EXPECT_TRUE(devices.reenumerate("pci\\CARD")) << "a device node is named in any case";
  EXPECT_EQ(Roots(*machine), std::vector<std::string>{"E:\\"});
  EXPECT_TRUE(devices.reenumerate(kBuiltInIdeInstanceId));
  EXPECT_EQ(Roots(*machine), (std::vector<std::string>{"D:\\", "E:\\", "F:\\"}));
  EXPECT_EQ(aspi.deviceType(0, 0, 0, type), platform::aspi::kComplete);
  EXPECT_NE(machine->opticalDrives().open("D:\\").handle, nullptr);

  EXPECT_FALSE(devices.reenumerate("PCI\\no-such-node"));
  EXPECT_FALSE(devices.removeDevice("IDE\\CdRomDVDRW_18X18X12X"));
}

TEST(SimDeviceManager, ASandboxOfItsOwnRemembersTheRemovedDrives) {
  const auto sandbox = std::filesystem::path(::testing::TempDir()) / "sim-devices-sandbox";
  std::filesystem::remove_all(sandbox);
  const auto file =
      Write("persisted", std::string("[store]\nsandbox = '") + sandbox.string() + "'\n" + kMachine);
  const std::string removed = "IDE\\CdRomDVDRW_18X18X12X\\1";
  {
    auto machine = LoadSimulatedMachine(file);
    ASSERT_TRUE(machine->deviceManager().removeDevice(removed));
  }
  {
    // The run died with the drive taken away: the next one finds it missing.
    auto machine = LoadSimulatedMachine(file);
    EXPECT_TRUE(machine->simDevices().removed(removed));
    EXPECT_EQ(Roots(*machine), (std::vector<std::string>{"D:\\", "F:\\"}));
    ASSERT_TRUE(machine->deviceManager().reenumerate("PCI\\card"));
  }
  auto machine = LoadSimulatedMachine(file);
  EXPECT_EQ(Roots(*machine), (std::vector<std::string>{"D:\\", "E:\\", "F:\\"}));

  // A machine without a sandbox of its own starts with every drive.
  auto privateMachine = LoadSimulatedMachine(Write("private", kMachine));
  ASSERT_TRUE(privateMachine->deviceManager().removeDevice(removed));
  EXPECT_EQ(Roots(*LoadSimulatedMachine(Write("private", kMachine))).size(), 3u);
  std::filesystem::remove_all(sandbox);
}

}  // namespace
}  // namespace zelkor::sim
