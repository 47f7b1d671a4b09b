// The port-level engine's device tree on simulated machines: finding the controllers of a class,
// their command blocks, taking the CD-ROM devices away and bringing them back.
#include "portio/dev_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/simulated_machine.h"
#include "tests/portio/machine_text.h"

namespace zelkor::portio {
namespace {

// Each test builds its own machine from text, so drives one test removes or controllers it
// reenumerates never reach another test.
std::unique_ptr<sim::SimulatedMachine> Machine(const std::string& text) {
  return MachineFromText("dev-mgr-", text);
}

using Entries = std::array<DeviceEntry, kMaxDeviceEntries>;

// Only the first count entries are read, so anything EnumerateClass left past the count stays out
// of the comparison; the signed count it returns is cast for indexing.
std::vector<std::string> InstanceIds(const Entries& entries, int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back(entries[std::size_t(i)].instanceId);
  return ids;
}

// Flattens the first list.count ranges into pairs that gtest can compare and print; slots past the
// count are ignored, so stale ranges behind a lowered count stay hidden.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Ranges(const IoRangeList& list) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (std::uint32_t i = 0; i < list.count; ++i) {
    ranges.emplace_back(list.ranges[i].start, list.ranges[i].end);
  }
  return ranges;
}

// The built-in IDE controller, an IDE card whose driver key is in lower case, a SCSI adapter,
// and a drive on the secondary channel, which is no controller of either class.
constexpr const char* kThreeControllers = R"(
[ports]
[[ports.controller]]
base = 0xE800
instance_id = 'PCI\VEN_1095&DEV_0680\card'
description = "Card"
lower_case_driver_key = true
[[ports.controller]]
base = 0xD000
class = "scsi"
instance_id = 'PCI\VEN_1000&DEV_0030\adapter'
[[drive]]
root = 'D:\'
ide_base = 0x170
)";

// The card's driver key is stored in lower case, yet it is found in the IDE class beside the
// built-in controller, which comes first.
TEST(TDevMgr, EnumerateClassMatchesTheDriverKeyWhateverItsCase) {
  auto machine = Machine(kThreeControllers);
  TDevMgr manager(machine->deviceManager());
  ASSERT_TRUE(manager.EntriesLoaded());

  Entries ide{};
  const int ideCount = manager.EnumerateClass(kIdeControllerClass, ide);
  EXPECT_EQ(InstanceIds(ide, ideCount),
            (std::vector<std::string>{std::string(sim::kBuiltInIdeInstanceId),
                                      "PCI\\VEN_1095&DEV_0680\\card"}));
  // The entry keeps the key exactly as the machine stores it, lower case included; only the class
  // match ignores case.
  EXPECT_EQ(ide[1].driverKey, "{4d36e96a-e325-11ce-bfc1-08002be10318}\\0001");
  EXPECT_EQ(ide[1].description, "Card");
  EXPECT_EQ(ide[1].enumerator, "PCI");
  // The array was value-initialized, so an empty id at index 2 shows that EnumerateClass wrote
  // nothing past the two entries it counted.
  EXPECT_EQ(ide[2].instanceId, "") << "entries past the count stay as they were";

  Entries scsi{};
  EXPECT_EQ(InstanceIds(scsi, manager.EnumerateClass(kScsiAdapterClass, scsi)),
            std::vector<std::string>{"PCI\\VEN_1000&DEV_0030\\adapter"});
  // The class text may come in lower case and without its braces.
  EXPECT_EQ(manager.EnumerateClass("4d36e97b-e325-11ce-bfc1-08002be10318", scsi), 1);
}

// Eighteen controllers are listed, but the result is capped at sixteen; the two beyond the cap are
// dropped instead of overrunning the array.
TEST(TDevMgr, EnumerateClassFillsAtMostSixteenEntries) {
  std::string text = "[ports]\nlegacy_channels = false\n";
  for (int i = 0; i < 18; ++i) {
    // std::to_string writes decimal: i = 0 gives base = 32768 (0x8000), and i = 17 gives 33024
    // (0x8110).
    text += "[[ports.controller]]\nbase = " + std::to_string(0x8000 + 0x10 * i) + "\n";
  }
  auto machine = Machine(text);
  TDevMgr manager(machine->deviceManager());
  Entries entries{};
  EXPECT_EQ(manager.EnumerateClass(kIdeControllerClass, entries), 16);
  EXPECT_EQ(entries[15].instanceId, "PCI\\VEN_1095&DEV_0680\\16");
}

// Only ranges of exactly eight ports count as command blocks, and at most eight of them are kept.
TEST(TDevMgr, ReadIoRangesKeepsTheEightPortRanges) {
  auto machine = Machine(R"(
[ports]
[[ports.controller]]
base = 0xE800
instance_id = 'PCI\two-blocks'
extra_io = [{ start = 0xE400, end = 0xE407 }, { start = 0xEC00, end = 0xEC0F }]
[[ports.controller]]
base = 0xD000
instance_id = 'PCI\many-blocks'
extra_io = [{ start = 0xD010, end = 0xD017 }, { start = 0xD020, end = 0xD027 },
            { start = 0xD030, end = 0xD037 }, { start = 0xD040, end = 0xD047 },
            { start = 0xD050, end = 0xD057 }, { start = 0xD060, end = 0xD067 },
            { start = 0xD070, end = 0xD077 }, { start = 0xD080, end = 0xD087 }]
)");
  TDevMgr manager(machine->deviceManager());
  using R = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    std::string instanceId;
    R expected;
  };
  const Case cases[] = {
      // The command blocks of both legacy channels; their control ports are single ports.
      {std::string(sim::kBuiltInIdeInstanceId), R{{0x1F0, 0x1F7}, {0x170, 0x177}}},
      // The command block and a second block of eight; the control port and a 16-port block
      // are no command blocks.
      {"PCI\\two-blocks", R{{0xE800, 0xE807}, {0xE400, 0xE407}}},
      // Nine blocks of eight: the list holds eight.
      {"PCI\\many-blocks", R{{0xD000, 0xD007},
                             {0xD010, 0xD017},
                             {0xD020, 0xD027},
                             {0xD030, 0xD037},
                             {0xD040, 0xD047},
                             {0xD050, 0xD057},
                             {0xD060, 0xD067},
                             {0xD070, 0xD077}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instanceId);
    IoRangeList list;
    // Starting from a count of 3 shows that ReadIoRanges replaces the list rather than appending
    // to it.
    list.count = 3;  // whatever a previous call left
    EXPECT_TRUE(manager.ReadIoRanges(c.instanceId, list));
    EXPECT_EQ(Ranges(list), c.expected);
  }

  // A node the system cannot locate gives nothing and leaves the list alone.
  IoRangeList list;
  // A single known range is planted so that a failed lookup can be seen to leave the list
  // untouched.
  list.count = 1;
  list.ranges[0] = {0x1234, 0x123B};
  EXPECT_FALSE(manager.ReadIoRanges("PCI\\no-such-node", list));
  EXPECT_EQ(Ranges(list), (R{{0x1234, 0x123B}}));
}

TEST(TDevMgr, WithoutTheResourceFunctionsNoRangesAreRead) {
  // With only the resource functions switched off, enumeration still works, but range reads fail.
  auto machine = Machine("[device_manager]\nresource_functions = false\n");
  TDevMgr manager(machine->deviceManager());
  EXPECT_TRUE(manager.EntriesLoaded()) << "the resource functions are not among those it needs";
  Entries entries{};
  ASSERT_EQ(manager.EnumerateClass(kIdeControllerClass, entries), 1);
  IoRangeList list;
  EXPECT_FALSE(manager.ReadIoRanges(entries[0].instanceId, list));
  // A fresh list already starts at count 0, so this check only shows that the failed read added
  // nothing.
  EXPECT_EQ(list.count, 0u);
}

TEST(TDevMgr, WithoutTheDeviceFunctionsEverythingFailsQuietly) {
  // The device_manager section is appended after the controllers and the drive, so the drive
  // exists but every device call fails.
  auto machine = Machine(std::string(kThreeControllers) + "[device_manager]\nfunctions = false\n");
  TDevMgr manager(machine->deviceManager());
  EXPECT_FALSE(manager.EntriesLoaded());
  Entries entries{};
  EXPECT_EQ(manager.EnumerateClass(kIdeControllerClass, entries), 0);
  EXPECT_FALSE(manager.RemoveCdromDevices());
  EXPECT_FALSE(manager.ReenumerateDevice(std::string(sim::kBuiltInIdeInstanceId)));
  EXPECT_FALSE(manager.RestoreControllers());
  // Drive D is still a CD-ROM, which shows the failed calls removed nothing.
  EXPECT_EQ(machine->opticalDrives().driveType("D:\\"), platform::DriveType::CdRom);
}

constexpr const char* kTwoDrives = R"(
[[drive]]
root = 'D:\'
device_id = 'IDE\CdRomFirst\0'
ide_base = 0x1F0
[[drive]]
root = 'E:\'
device_id = 'IDE\CdRomSecond\1'
ide_base = 0x170
)";

// On a failed enumeration this returns {"?"}, so a failure can never pass as the empty list that a
// full removal expects.
std::vector<std::string> Roots(sim::SimulatedMachine& machine) {
  return machine.opticalDrives().logicalDriveRoots().value_or(std::vector<std::string>{"?"});
}

TEST(TDevMgr, RemoveCdromDevicesWithoutAnIdentifierTakesEveryDriveAway) {
  {
    auto machine = Machine("");
    EXPECT_TRUE(TDevMgr(machine->deviceManager()).RemoveCdromDevices())
        << "a machine without CD-ROM devices";
  }
  // One drive refuses to go; the walk goes on to the next.
  std::string text = kTwoDrives;
  // The flag goes right before the first drive's ide_base line, so drive D: is the one that
  // refuses removal.
  text.insert(text.find("ide_base = 0x1F0"), "removal_fails = true\n");
  auto machine = Machine(text);
  TDevMgr manager(machine->deviceManager());
  // Removal still reports success even though D: stays, because the walk goes on after a drive
  // that refuses.
  EXPECT_TRUE(manager.RemoveCdromDevices());
  EXPECT_EQ(Roots(*machine), std::vector<std::string>{"D:\\"});
  EXPECT_TRUE(machine->simDevices().removed("IDE\\CdRomSecond\\1"));
}

TEST(TDevMgr, RemoveCdromDevicesWithAnIdentifierTakesAwayThatDriveOnly) {
  auto machine = Machine(kTwoDrives);
  TDevMgr manager(machine->deviceManager());
  // The id differs only in case, yet it matches nothing; the prefix without its "\1" fails as
  // well.
  EXPECT_FALSE(manager.RemoveCdromDevices("IDE\\CDROMSECOND\\1")) << "the match is exact";
  EXPECT_FALSE(manager.RemoveCdromDevices("IDE\\CdRomSecond"));
  EXPECT_EQ(Roots(*machine), (std::vector<std::string>{"D:\\", "E:\\"}));

  EXPECT_TRUE(manager.RemoveCdromDevices("IDE\\CdRomSecond\\1"));
  EXPECT_EQ(Roots(*machine), std::vector<std::string>{"D:\\"});
  EXPECT_FALSE(manager.RemoveCdromDevices("IDE\\CdRomSecond\\1")) << "it is gone already";

  std::string failing = kTwoDrives;
  failing.insert(failing.find("ide_base = 0x1F0"), "removal_fails = true\n");
  auto refusing = Machine(failing);
  // With an identifier, the refusal of that one drive turns the call false.
  EXPECT_FALSE(TDevMgr(refusing->deviceManager()).RemoveCdromDevices("IDE\\CdRomFirst\\0"));
}

TEST(TDevMgr, RestoreControllersReenumeratesEveryControllerOfBothClasses) {
  auto machine = Machine(kThreeControllers);
  TDevMgr manager(machine->deviceManager());
  ASSERT_TRUE(manager.RemoveCdromDevices());
  // Every drive must be gone first; otherwise seeing D: afterwards would not show that the restore
  // brought it back.
  ASSERT_EQ(Roots(*machine), std::vector<std::string>{});
  EXPECT_TRUE(manager.RestoreControllers());
  EXPECT_EQ(Roots(*machine), std::vector<std::string>{"D:\\"});
  auto& devices = machine->simDevices();
  for (std::string_view id :
       {sim::kBuiltInIdeInstanceId, std::string_view("PCI\\VEN_1095&DEV_0680\\card"),
        std::string_view("PCI\\VEN_1000&DEV_0030\\adapter")}) {
    // Each controller of both classes, the SCSI adapter included, is reenumerated exactly once.
    EXPECT_EQ(devices.reenumerations(id), 1) << id;
  }

  // No SCSI adapter: the IDE controllers decide alone.
  auto ideOnly = Machine(kTwoDrives);
  TDevMgr ideManager(ideOnly->deviceManager());
  ASSERT_TRUE(ideManager.RemoveCdromDevices());
  EXPECT_TRUE(ideManager.RestoreControllers());
  EXPECT_EQ(Roots(*ideOnly), (std::vector<std::string>{"D:\\", "E:\\"}));
}

// A device tree whose answers the test sets, for the failures a simulated machine never has.
class ScriptedTree final : public platform::DeviceManager {
 public:
  bool available() const override { return true; }
  bool resourcesAvailable() const override { return true; }
  std::optional<std::vector<platform::DeviceProperties>> presentDevices() const override {
    return devices;
  }
  std::optional<std::vector<platform::IoResource>> allocatedIo(std::string_view) const override {
    return std::nullopt;
  }
  // With no CD-ROM list, RemoveCdromDevices has nothing to walk and fails, as the last check
  // shows.
  std::optional<std::vector<std::string>> cdromDevices() const override { return std::nullopt; }
  bool removeDevice(std::string_view) override { return false; }
  // Records every id in the order asked and fails only for ids listed in failing.
  bool reenumerate(std::string_view instanceId) override {
    asked.emplace_back(instanceId);
    return !failing.contains(std::string(instanceId));
  }

  // nullopt stands for a device list the system cannot give; a vector, even an empty one, is a
  // list it gave.
  std::optional<std::vector<platform::DeviceProperties>> devices;
  std::set<std::string> failing;
  std::vector<std::string> asked;
};

// The driver key is formed as class + "\0000", the layout whose class part EnumerateClass matches,
// so each device lands in the class it was given.
platform::DeviceProperties Device(std::string id, std::string_view deviceClass) {
  platform::DeviceProperties device;
  device.instanceId = std::move(id);
  device.driverKey = std::string(deviceClass) + "\\0000";
  return device;
}

TEST(TDevMgr, RestoreControllersGoesOnPastAFailureAndReportsIt) {
  ScriptedTree tree;
  tree.devices = {Device("ide-a", kIdeControllerClass), Device("ide-b", kIdeControllerClass),
                  Device("scsi-a", kScsiAdapterClass)};
  tree.failing = {"ide-a"};
  TDevMgr manager(tree);
  // ide-a fails, yet ide-b and scsi-a are still asked, IDE before SCSI; the single failure makes
  // the whole result false.
  EXPECT_FALSE(manager.RestoreControllers());
  EXPECT_EQ(tree.asked, (std::vector<std::string>{"ide-a", "ide-b", "scsi-a"}));

  // A device list the system cannot give counts as an empty class.
  tree.devices.reset();
  tree.asked.clear();
  // With no device list at all, nothing is reenumerated and the restore counts as successful.
  EXPECT_TRUE(manager.RestoreControllers());
  EXPECT_TRUE(tree.asked.empty());
  Entries entries{};
  EXPECT_EQ(manager.EnumerateClass(kIdeControllerClass, entries), 0);
  EXPECT_FALSE(manager.RemoveCdromDevices()) << "no CD-ROM list";
}

}  // namespace
}  // namespace zelkor::portio
