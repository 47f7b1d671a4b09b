// Installing and opening the kernel driver, finding the drives in the eight slots, selecting
// one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "kdriver/kernel_driver_files.h"
#include "kdriver/mtk_driver.h"
#include "tests/kdriver/test_machine.h"

namespace zelkor::kdriver {
namespace {

using testing::Op;
using testing::TestMachine;
using testing::Word;

// Reads the whole file as bytes; a missing file yields an empty vector, because the stream fails
// and the iterator range is empty.
std::vector<std::uint8_t> Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Builds a 24-character ident, an 8-character vendor followed by the product padded with spaces;
// "DVD-RW A" becomes "ZELKOR  DVD-RW A" plus eight spaces, which the engine splits into vendor and
// a 16-character product.
testing::FakeDrive Drive(const std::string& product) {
  std::string ident = "ZELKOR  " + product;
  ident.resize(24, ' ');
  return {ident, "1.02"};
}

TEST(InstallKernelDriver, NtReplacesAReadOnlyTargetRegistersTheServiceAndFindsTheDrives) {
  TestMachine machine(true);
  machine.driver.drives[0] = Drive("DVD-RW A");
  const auto target = machine.store().hostPath("C:\\WINDOWS\\system32\\DRIVERS\\MTK.SYS");
  std::filesystem::create_directories(target.parent_path());
  std::ofstream(target) << "an older driver";
  // Only the owner's read bit is left, so the engine must get past a read-only target to put
  // NtDriverBlock in place byte for byte.
  std::filesystem::permissions(target, std::filesystem::perms::owner_read);

  MtkDriver engine(machine);
  engine.InstallKernelDriver();

  const auto block = NtDriverBlock();
  EXPECT_EQ(Contents(target), std::vector<std::uint8_t>(block.begin(), block.end()));
  // A copy of the driver is also left in TEMP, the same 17536 bytes as the NT block.
  EXPECT_EQ(Contents(machine.store().hostPath("C:\\WINDOWS\\TEMP\\MTK.SYS")).size(), 17536u);
  const auto service = machine.store().findService("MTK");
  ASSERT_TRUE(service);
  EXPECT_EQ(service->displayName, "Media Technology Kernel Driver");
  EXPECT_EQ(service->binaryPath, "System32\\Drivers\\mtk.sys");
  EXPECT_EQ(service->startType, platform::ServiceStartType::OnDemand);
  EXPECT_EQ(service->state, platform::ServiceState::Running);
  EXPECT_EQ(machine.driver.opened, std::vector<std::string>{"\\\\.\\MtkSys"});
  EXPECT_EQ(engine.PresentCount(), 1);
  // The product is the 16 characters after the vendor, trailing spaces kept.
  EXPECT_EQ(engine.SlotRecord(0)->product, "DVD-RW A        ");
}

TEST(InstallKernelDriver, NineXWritesTheVxdAndTouchesNoServiceNorDeviceFunctions) {
  TestMachine machine(false);
  machine.driver.drives[2] = Drive("DVD-RW B");
  MtkDriver engine(machine);
  engine.InstallKernelDriver();

  const auto block = VxdDriverBlock();
  EXPECT_EQ(Contents(machine.store().hostPath("C:\\WINDOWS\\system32\\MTKVXD.VXD")),
            std::vector<std::uint8_t>(block.begin(), block.end()));
  EXPECT_FALSE(machine.store().findService("MTK"));
  // Zero calls to available() show that the 9x path never touches the device manager.
  EXPECT_EQ(machine.devices.availableAsked, 0);
  EXPECT_EQ(machine.driver.opened, std::vector<std::string>{"\\\\.\\mtkvxd.vxd"});
  // Every request went out with a 9x code.
  for (const auto& sent : machine.driver.sent) EXPECT_LT(sent.code, 0x2000u);
  EXPECT_EQ(engine.PresentCount(), 1);
}

// Our stand-in of the driver file must never land on a machine where no such driver exists.
TEST(InstallKernelDriver, WritesNothingWhereTheMachineHasNoSuchDriver) {
  // With the fake's needsFiles and installed both cleared, install must write neither file, leave
  // the driver closed and find no drives.
  TestMachine machine(true);
  machine.driver.needsFiles = false;
  machine.driver.installed = false;
  MtkDriver engine(machine);
  engine.InstallKernelDriver();
  EXPECT_FALSE(
      std::filesystem::exists(machine.store().hostPath("C:\\WINDOWS\\system32\\DRIVERS\\MTK.SYS")));
  EXPECT_FALSE(std::filesystem::exists(machine.store().hostPath("C:\\WINDOWS\\TEMP\\MTK.SYS")));
  EXPECT_FALSE(engine.DriverOpen());
  EXPECT_EQ(engine.PresentCount(), 0);
}

// A build that carries only the stand-in never writes it onto a real system nor registers a
// service for it: a driver installed there already is started and opened, else none is found.
TEST(InstallKernelDriver, WithoutTheRealFileOnARealSystemOnlyAnInstalledDriverIsUsed) {
  // Skipped when the NT driver file carried is the real one, since install would then write it.
  if (CarriesRealDriverFile(true)) GTEST_SKIP() << "this build carries the real driver";
  // Runs once with no service and once with a stopped MTK service already registered.
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed);
    TestMachine machine(true);
    machine.driver.standInsTaken = false;
    machine.driver.installed = installed;
    machine.driver.drives[0] = Drive("DVD-RW A");
    platform::SystemStore& store = machine.store();
    if (installed) {
      // The service is registered beforehand under its own display name; the engine must start it,
      // and the unchanged name shows it was not registered again.
      store.createService({"MTK", "Installed kernel driver", "System32\\Drivers\\mtk.sys",
                           platform::ServiceStartType::OnDemand, 0,
                           platform::ServiceState::Stopped});
    }
    MtkDriver engine(machine);
    engine.InstallKernelDriver();

    EXPECT_FALSE(
        std::filesystem::exists(store.hostPath("C:\\WINDOWS\\system32\\DRIVERS\\MTK.SYS")));
    EXPECT_FALSE(std::filesystem::exists(store.hostPath("C:\\WINDOWS\\TEMP\\MTK.SYS")));
    const auto service = store.findService("MTK");
    if (installed) {
      ASSERT_TRUE(service);
      EXPECT_EQ(service->displayName, "Installed kernel driver") << "never registered anew";
      EXPECT_EQ(service->state, platform::ServiceState::Running);
    } else {
      EXPECT_FALSE(service);
    }
    EXPECT_EQ(engine.DriverOpen(), installed);
    EXPECT_EQ(engine.PresentCount(), installed ? 1 : 0);
  }
}

// Every open fails with OS error 5: the engine tries five times, and lastOsError keeps that error
// after it gives up.
TEST(OpenKernelDriver, GivesUpAfterFiveAttemptsASecondApartKeepingTheError) {
  TestMachine machine(true);
  machine.driver.installed = false;
  machine.driver.openError = 5;
  MtkDriver engine(machine);
  const auto before = machine.clock().now();
  EXPECT_FALSE(engine.OpenKernelDriver());
  // Five attempts a second apart are four waits, so at least 4 s of machine time pass; at a scale
  // of 1e6 that is about 4 microseconds of real time.
  EXPECT_GE(machine.clock().now() - before, std::chrono::seconds(4));
  EXPECT_EQ(machine.driver.opened.size(), 5u);
  EXPECT_EQ(engine.lastOsError, 5u);
  // Nothing reaches a driver that is not open.
  EXPECT_FALSE(engine.SelectSlot(0));
  EXPECT_TRUE(machine.driver.sent.empty());
}

// opened still records five attempts, the same count as when the open itself fails.
TEST(OpenKernelDriver, NtFailsWithoutTheDeviceFunctionsEvenWithTheDriverOpen) {
  TestMachine machine(true);
  machine.devices.functions = false;
  MtkDriver engine(machine);
  EXPECT_FALSE(engine.OpenKernelDriver());
  EXPECT_EQ(machine.driver.opened.size(), 5u);
}

TEST(EnumerateDrives, FillsAnsweringSlotsAndPresentRecordAtSkipsTheEmptyOnes) {
  TestMachine machine(true);
  machine.driver.drives[1] = Drive("DVD-RW ONE");
  machine.driver.drives[4] = Drive("DVD-RW FOUR");
  // Drives sit in slots 1 and 4 and slot 6 is silent; the remaining slots are empty.
  machine.driver.silentSlots = {6};
  MtkDriver engine(machine);
  ASSERT_TRUE(engine.OpenKernelDriver());
  engine.EnumerateDrives();

  EXPECT_EQ(engine.PresentCount(), 2);
  EXPECT_EQ(engine.DriveCount(), 2);
  // PresentRecordAt counts only present slots in slot order: index 0 is slot 1, index 1 is slot 4,
  // and index 2 is past the end, so it gives null.
  ASSERT_EQ(engine.PresentRecordAt(0), engine.SlotRecord(1));
  ASSERT_EQ(engine.PresentRecordAt(1), engine.SlotRecord(4));
  EXPECT_EQ(engine.PresentRecordAt(2), nullptr);
  const atapi::DriveRecord& four = *engine.SlotRecord(4);
  EXPECT_EQ(four.vendorProduct, "ZELKOR  DVD-RW FOUR     ");
  EXPECT_EQ(four.vendor, "ZELKOR  ");
  EXPECT_EQ(four.product, "DVD-RW FOUR     ");
  EXPECT_EQ(four.revision, "1.02");
  // Slot 4 gives host adapter 2 and target 0, as slot / 2 and slot % 2; slot 3 in the re-identify
  // test gives target 1 in the same way.
  EXPECT_EQ(four.hostAdapter, 2);
  EXPECT_EQ(four.target, 0);
  EXPECT_EQ(four.present, 1);

  // Each slot is selected with its base and select byte, access 1, partner 0; the silent slot
  // is polled 101 times.
  const auto selects = machine.driver.of(Op::Select);
  ASSERT_EQ(selects.size(), 8u);
  // Slots pair on a channel base, 0x1F0, 0x170, 0x1E8 and 0x168, with select byte 0xA0 for the
  // even slot and 0xB0 for the odd one.
  const std::uint32_t bases[] = {0x1F0, 0x1F0, 0x170, 0x170, 0x1E8, 0x1E8, 0x168, 0x168};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(Word(selects[i].in, 0), bases[i]);
    EXPECT_EQ(Word(selects[i].in, 4), i % 2 ? 0xB0u : 0xA0u);
    EXPECT_EQ(Word(selects[i].in, 8), 1u);
    EXPECT_EQ(Word(selects[i].in, 12), 0u);
  }
  // Each of the seven other slots costs one poll and the silent slot 101, so 101 is the engine's
  // poll limit per slot.
  EXPECT_EQ(machine.driver.count(Op::Poll), 7 + 101);

  // A drive that no longer answers loses its slot flag; its record stays as it was.
  machine.driver.drives.erase(4);
  // Re-enumerating after drive 4 leaves drops the present count to 1, while SlotRecord(4) still
  // holds the old product.
  engine.EnumerateDrives();
  EXPECT_EQ(engine.PresentCount(), 1);
  EXPECT_EQ(engine.SlotRecord(4)->product, "DVD-RW FOUR     ");
}

// Slots 0 and 1 both have drives, so each reports partner 1; slot 2's partner slot 3 is empty, so
// it reports 0; empty slot 7 still selects, with partner 0, and slot 8 is out of range.
TEST(SelectSlot, PartnerFlagTellsWhetherTheOtherDeviceOfTheChannelIsPresent) {
  TestMachine machine(true);
  machine.driver.drives[0] = Drive("A");
  machine.driver.drives[1] = Drive("B");
  machine.driver.drives[2] = Drive("C");
  MtkDriver engine(machine);
  ASSERT_TRUE(engine.OpenKernelDriver());
  engine.EnumerateDrives();
  struct Case {
    int slot;
    std::uint32_t base;
    std::uint32_t select;
    std::uint32_t partner;
  };
  for (const Case& c : {Case{0, 0x1F0, 0xA0, 1}, Case{1, 0x1F0, 0xB0, 1}, Case{2, 0x170, 0xA0, 0},
                        Case{7, 0x168, 0xB0, 0}}) {
    SCOPED_TRACE(c.slot);
    // sent is cleared each time so that exactly one request per selection is counted.
    machine.driver.sent.clear();
    EXPECT_TRUE(engine.SelectSlot(c.slot));
    EXPECT_EQ(engine.selectedSlot(), c.slot);
    ASSERT_EQ(machine.driver.sent.size(), 1u);
    const auto& in = machine.driver.sent[0].in;
    EXPECT_EQ(Word(in, 0), c.base);
    EXPECT_EQ(Word(in, 4), c.select);
    EXPECT_EQ(Word(in, 8), 1u);
    EXPECT_EQ(Word(in, 12), c.partner);
  }
  EXPECT_FALSE(engine.SelectSlot(8));
}

// After slot 3's ident and revision change, ReidentifySelected must rebuild only the selected
// record from the drive's new answer.
TEST(ReidentifySelected, RebuildsTheSelectedSlotsRecord) {
  TestMachine machine(true);
  machine.driver.drives[3] = Drive("OLD");
  MtkDriver engine(machine);
  ASSERT_TRUE(engine.OpenKernelDriver());
  engine.EnumerateDrives();
  ASSERT_TRUE(engine.SelectSlot(3));
  machine.driver.drives[3] = {Drive("NEW").ident, "2.00"};
  engine.ReidentifySelected();
  EXPECT_EQ(engine.SelectedRecord()->revision, "2.00");
  EXPECT_EQ(engine.SelectedRecord()->product, "NEW             ");
  EXPECT_EQ(engine.SelectedRecord()->target, 1);
}

}  // namespace
}  // namespace zelkor::kdriver
