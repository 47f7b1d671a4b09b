// Finding, ordering and identifying the drives, through the pass-through and through ASPI.
#include <gtest/gtest.h>

#include "tests/atapi/atapi_test_support.h"

namespace zelkor::atapi {
namespace {

using testing::DriveAt;

// Collects every error notice the device raises as a text and caption pair. The sink captures
// this, so a Notices must outlive the device given its sink.
struct Notices {
  std::vector<std::pair<std::string, std::string>> shown;  // text, caption
  ErrorNotice sink() {
    return [this](const std::string& text, const std::string& caption) {
      shown.emplace_back(text, caption);
    };
  }
};

// Builds a simulated machine with its clock scale set to 100.0.
std::unique_ptr<sim::SimulatedMachine> Machine(sim::MachineConfig config) {
  config.clock.scale = 100.0;
  return std::make_unique<sim::SimulatedMachine>(config);
}

// Lists the root paths in record order.
std::vector<std::string> Roots(const AtapiDevice& device) {
  std::vector<std::string> roots;
  for (int i = 0; i < device.DriveCount(); ++i) roots.push_back(device.DriveAt(i)->rootPath);
  return roots;
}

TEST(Enumeration, DrivesWithoutAnAddressQueryGetMadeUpAdaptersInLetterOrder) {
  sim::MachineConfig config;
  // A fixed and a removable logical drive sit beside the optical ones and must not be listed.
  config.logicalDrives.others = {{"C:\\", platform::DriveType::Fixed},
                                 {"A:\\", platform::DriveType::Removable}};
  for (const char* root : {"F:\\", "D:\\", "E:\\"}) {
    sim::DriveConfig drive = DriveAt(root);
    drive.addressQuery = sim::AddressQuery::Unsupported;
    config.drives.push_back(drive);
  }
  auto machine = Machine(config);
  AtapiDevice device(DeviceServices::Of(*machine));
  ASSERT_EQ(device.DriveCount(), 3);
  // Records are sorted by root letter, and the made-up adapters count up from 2 in that order: D
  // gets 2, E gets 3 and F gets 4, each with target 0.
  EXPECT_EQ(Roots(device), (std::vector<std::string>{"D:\\", "E:\\", "F:\\"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(device.DriveAt(i)->hostAdapter, 2 + i);
    EXPECT_EQ(device.DriveAt(i)->target, 0);
    EXPECT_EQ(device.DriveAt(i)->viaAspi, 0);
  }
  // Construction leaves no drive selected and ASPI unused.
  EXPECT_EQ(device.CurrentIndex(), kNoDriveSelected);
  EXPECT_FALSE(device.UsesAspi());
}

TEST(Enumeration, RecordsAreSortedByAddressAndHighAdaptersAreDropped) {
  sim::MachineConfig config;
  const struct {
    const char* root;
    platform::ScsiAddress address;
  } drives[] = {{"D:\\", {1, 0, 1, 0}},
                {"E:\\", {0, 1, 0, 0}},
                {"F:\\", {16, 0, 0, 0}},
                {"G:\\", {0, 0, 5, 0}}};
  for (const auto& d : drives) {
    sim::DriveConfig drive = DriveAt(d.root);
    drive.address = d.address;
    config.drives.push_back(drive);
  }
  auto machine = Machine(config);
  // The keys in the comment below are adapter*0x1000 + path*0x100 + target*0x10 + lun; adapter 16
  // no longer fits below 0x10000.
  AtapiDevice device(DeviceServices::Of(*machine));
  // Keys 0x050, 0x100, 0x1010; adapter 16 (key 0x10000) is dropped.
  EXPECT_EQ(Roots(device), (std::vector<std::string>{"G:\\", "E:\\", "D:\\"}));
  EXPECT_EQ(device.DriveCount(), 3);
  // An index past the last record returns null rather than failing.
  EXPECT_EQ(device.DriveAt(3), nullptr);
  EXPECT_EQ(device.DriveAt(1)->pathId, 1);
}

TEST(Enumeration, DrivesThatCannotBeOpenedOrAnswerWithoutAddressAreLeftOut) {
  sim::MachineConfig config;
  sim::DriveConfig denied = DriveAt("D:\\");
  denied.open = sim::DriveOpen::AccessDenied;
  sim::DriveConfig empty = DriveAt("E:\\");
  empty.addressQuery = sim::AddressQuery::Empty;
  sim::DriveConfig good = DriveAt("F:\\");
  config.drives = {denied, empty, good};
  auto machine = Machine(config);
  AtapiDevice device(DeviceServices::Of(*machine));
  // Only F survives: D fails to open, and E answers without an address.
  EXPECT_EQ(Roots(device), (std::vector<std::string>{"F:\\"}));
  // LastOsError keeps the error from the denied open, 5.
  EXPECT_EQ(device.LastOsError(), 5u);
}

TEST(Enumeration, EachDriveIsIdentifiedByItsInquiryAnswer) {
  sim::DriveConfig drive = DriveAt("D:\\");
  drive.vendor = "DVDRW";
  drive.product = "18X18X12X";
  drive.revision = "ZA20";
  drive.vendorInfo = "BUILD 2004";
  drive.longRevisionSuffix = " 01";
  drive.readyAfterSeconds = 5;  // identity is served while the drive is still becoming ready
  auto machine = testing::MachineWith({drive});
  AtapiDevice shortForm(DeviceServices::Of(*machine));
  const DriveRecord* record = shortForm.DriveAt(0);
  ASSERT_NE(record, nullptr);
  // Vendor and product come back space-padded to 8 and 16 characters, and vendorProduct is their
  // concatenation.
  EXPECT_EQ(record->vendor, "DVDRW   ");
  EXPECT_EQ(record->product, "18X18X12X       ");
  EXPECT_EQ(record->revision, "ZA20");
  EXPECT_EQ(record->vendorInfo, "BUILD 2004");
  EXPECT_EQ(record->vendorProduct, "DVDRW   18X18X12X       ");
  // Without long-revision mode no long revision is read.
  EXPECT_EQ(record->longRevision, "");

  // The second constructor argument, 1, turns on long-revision mode, which joins the revision and
  // the drive's suffix: "ZA20" and " 01" give "ZA20 01".
  AtapiDevice longForm(DeviceServices::Of(*machine), 1);
  EXPECT_TRUE(longForm.LongRevisionMode());
  EXPECT_EQ(longForm.DriveAt(0)->longRevision, "ZA20 01");
}

TEST(Enumeration, AnAllZeroIdentityIsRetriedTenTimesAndLeftEmpty) {
  testing::ManualClock clock;
  testing::TestFacts facts;
  testing::ScriptedDrives drives;
  // Every command succeeds but fills its buffer with zeros, so the identification never carries
  // data.
  drives.fallback = [](const platform::ScsiCommand& command) {
    auto outcome = testing::ScriptedDrives::Good(command);
    std::fill(command.data.begin(), command.data.end(), std::uint8_t{0});
    return outcome;
  };
  DeviceServices services;
  services.clock = &clock;
  services.facts = &facts;
  services.drives = &drives;
  // Built directly over the scripted services, the device finds exactly one drive.
  AtapiDevice device(services);
  ASSERT_EQ(device.DriveCount(), 1);
  EXPECT_EQ(device.DriveAt(0)->vendor, "");
  const auto inquiries = std::count_if(drives.sent.begin(), drives.sent.end(),
                                       [](const auto& c) { return c.cdb[0] == 0x12; });
  // The identification is asked ten times in all before the record is left without a vendor.
  EXPECT_EQ(inquiries, 10);
}

TEST(Enumeration, TheTableHoldsSixteenDrives) {
  sim::MachineConfig config;
  for (char letter = 'D'; letter <= 'U'; ++letter) {  // 18 drives
    sim::DriveConfig drive = DriveAt(std::string(1, letter) + ":\\");
    // Each drive gets adapter 1 and targets 0 to 17 in letter order, so letter order and address
    // order agree.
    drive.address = {1, 0, std::uint8_t(letter - 'D'), 0};
    config.drives.push_back(drive);
  }
  auto machine = Machine(config);
  AtapiDevice device(DeviceServices::Of(*machine));
  // Only sixteen drives are kept; the last, index 15, is S, the drive at target 15.
  EXPECT_EQ(device.DriveCount(), 16);
  EXPECT_EQ(device.DriveAt(15)->rootPath, "S:\\");
}

TEST(Enumeration, SelectionOpensTheDriveAndReportsAFailedOpen) {
  sim::DriveConfig drive = DriveAt("D:\\");
  auto machine = testing::MachineWith({drive});
  AtapiDevice device(DeviceServices::Of(*machine));
  // Index 5 is past the single record, so selection fails with 0.
  EXPECT_EQ(device.SelectDrive(5), 0);
  EXPECT_EQ(device.SelectDrive(0), 1);
  EXPECT_EQ(device.CurrentIndex(), 0);
  EXPECT_EQ(device.CurrentDrive(), device.DriveAt(0));
  // Commands go to the selected drive; after CloseDrive the same Inquiry returns 0 because no
  // drive is selected.
  EXPECT_EQ(device.Inquiry(0, 0, 0, 96, 0), 1);
  device.CloseDrive();
  EXPECT_EQ(device.CurrentIndex(), kNoDriveSelected);
  EXPECT_EQ(device.CurrentDrive(), nullptr);
  EXPECT_EQ(device.Inquiry(0, 0, 0, 96, 0), 0);
}

// ---- ASPI ----

sim::AspiDeviceConfig AspiDevice(std::uint8_t adapter, std::uint8_t target, const char* drive,
                                 std::uint8_t type = 5) {
  // Describes one device on the simulated ASPI bus. type defaults to 5, and the test below shows
  // that a type 0 device is not taken as a drive.
  sim::AspiDeviceConfig device;
  device.adapter = adapter;
  device.target = target;
  device.type = type;
  device.drive = drive;
  return device;
}

TEST(Enumeration, The9xFamilyFindsItsDrivesThroughAspi) {
  sim::MachineConfig config;
  config.os.family = platform::OsFamily::Win9x;
  sim::DriveConfig d = DriveAt("D:\\");
  d.revision = "ZA11";
  sim::DriveConfig e = DriveAt("E:\\");
  e.revision = "ZA22";
  config.drives = {d, e};
  sim::AspiConfig aspi;
  aspi.adapters = 2;
  // Three ASPI devices: D on adapter 1, E on adapter 0 at target 3, and a type 0 device with no
  // drive.
  aspi.devices = {AspiDevice(1, 0, "D:\\"), AspiDevice(0, 3, "E:\\"), AspiDevice(0, 0, "", 0)};
  config.aspi = aspi;
  auto machine = Machine(config);
  AtapiDevice device(DeviceServices::Of(*machine));
  EXPECT_TRUE(device.UsesAspi());
  ASSERT_EQ(device.DriveCount(), 2);  // the disk (type 0) is no CD/DVD drive
  // ASPI records are sorted by address too, so E at 0:3 comes before D at 1:0. Their rootPath
  // stays empty and viaAspi is 1.
  EXPECT_EQ(device.DriveAt(0)->revision, "ZA22");
  EXPECT_EQ(device.DriveAt(0)->hostAdapter, 0);
  EXPECT_EQ(device.DriveAt(0)->target, 3);
  EXPECT_EQ(device.DriveAt(0)->rootPath, "");
  EXPECT_EQ(device.DriveAt(0)->viaAspi, 1);
  EXPECT_EQ(device.DriveAt(1)->revision, "ZA11");
  ASSERT_EQ(device.SelectDrive(1), 1);
  EXPECT_EQ(device.TestUnitReady(), 0);  // the drive's answer travels back through ASPI
  EXPECT_EQ(device.LastSenseIs(2, 0x3A), 1);
}

TEST(Enumeration, AspiStaysLoadedWhileAnyDeviceHoldsIt) {
  // The scan device and a device for the drive being flashed each load the layer; the second
  // going away must leave the first able to reach its drives.
  sim::MachineConfig config;
  config.os.family = platform::OsFamily::Win9x;
  config.drives = {DriveAt("D:\\")};
  sim::AspiConfig aspi;
  aspi.devices = {AspiDevice(0, 0, "D:\\")};
  config.aspi = aspi;
  auto machine = Machine(config);
  AtapiDevice scan(DeviceServices::Of(*machine));
  ASSERT_EQ(scan.DriveCount(), 1);
  {
    AtapiDevice flashing(DeviceServices::Of(*machine));
    EXPECT_EQ(flashing.DriveCount(), 1);
  }
  // Destroying the inner device must not unload ASPI while scan still holds it.
  EXPECT_TRUE(machine->simAspi()->loaded());
  ASSERT_EQ(scan.SelectDrive(0), 1);
  // RefreshIdentity re-reads the selected drive's identity over ASPI and finds revision ZA20.
  EXPECT_EQ(scan.RefreshIdentity(), 1);
  EXPECT_EQ(scan.CurrentDrive()->revision, "ZA20");
}

TEST(Enumeration, AnAspiLayerThatMissesDrivesGivesWayToThePassThrough) {
  sim::MachineConfig config;
  config.drives = {DriveAt("D:\\"), DriveAt("E:\\")};
  sim::AspiConfig aspi;
  aspi.devices = {AspiDevice(0, 0, "D:\\")};
  config.aspi = aspi;
  auto machine = Machine(config);
  DeviceServices services = DeviceServices::Of(*machine);
  // aspiPreferred asks for ASPI first, but the layer here sees only D.
  services.aspiPreferred = true;
  AtapiDevice device(services);
  // Because ASPI misses E, the device falls back to the pass-through, lists both drives, and
  // unloads ASPI again.
  EXPECT_FALSE(device.UsesAspi());
  EXPECT_EQ(Roots(device), (std::vector<std::string>{"D:\\", "E:\\"}));
  EXPECT_FALSE(machine->simAspi()->loaded());

  // With every drive visible the preferred layer stays.
  config.aspi->devices.push_back(AspiDevice(0, 1, "E:\\"));
  // With E added to the ASPI devices, both drives are visible and the layer is kept.
  auto complete = Machine(config);
  services = DeviceServices::Of(*complete);
  services.aspiPreferred = true;
  AtapiDevice viaAspi(services);
  EXPECT_TRUE(viaAspi.UsesAspi());
  EXPECT_EQ(viaAspi.DriveCount(), 2);
}

TEST(Enumeration, TheSilentProbeDecidesWhetherAspiIsAvailable) {
  struct Case {
    const char* name;
    std::optional<sim::AspiConfig> aspi;
    bool available;
  };
  // Each variant differs from a working layer in one respect: status 0xE1, a faulting support-info
  // call, or no send-command export.
  sim::AspiConfig working;
  sim::AspiConfig old = working;
  old.status = 0xE1;
  sim::AspiConfig faulting = working;
  faulting.supportInfoFaults = true;
  sim::AspiConfig noExport = working;
  noExport.sendCommandExport = false;
  const Case cases[] = {{"none", std::nullopt, false},
                        {"working", working, true},
                        {"old manager", old, false},
                        {"faulting", faulting, false},
                        {"missing export", noExport, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::MachineConfig config;
    config.drives = {DriveAt("D:\\")};
    config.aspi = c.aspi;
    auto machine = Machine(config);
    Notices notices;
    // The probe runs on a non-9x machine. It reports availability without showing a notice or
    // switching to ASPI, and the pass-through drive is still found.
    AtapiDevice device(DeviceServices::Of(*machine, notices.sink()));
    EXPECT_EQ(device.AspiAvailable(), c.available);
    EXPECT_FALSE(device.UsesAspi());
    EXPECT_TRUE(notices.shown.empty());
    EXPECT_EQ(device.DriveCount(), 1);
    if (machine->simAspi()) {
      EXPECT_FALSE(machine->simAspi()->loaded());  // freed again
    }
  }
}

TEST(Enumeration, LoadingAspiReportsEachFailure) {
  struct Case {
    const char* name;
    std::optional<sim::AspiConfig> aspi;
    const char* text;
    const char* caption;
  };
  // with() starts from a working ASPI config and applies one change to it.
  auto with = [](auto change) {
    sim::AspiConfig aspi;
    change(aspi);
    return std::optional<sim::AspiConfig>(aspi);
  };
  // Each case pairs a failure with the exact text and caption of its notice. Statuses 0xE1, 0xE2
  // and 0xE3 each have their own text, and any other status gets the general one.
  const Case cases[] = {
      {"no library", std::nullopt, "LoadLibrary:\nWNASPI32.DLL not found.", "Error FS 002"},
      {"no support export", with([](auto& a) { a.supportInfoExport = false; }),
       "GetProcAddress:\nGetASPI32SupportInfo not fount.", "Error FS 003"},
      {"no send export", with([](auto& a) { a.sendCommandExport = false; }),
       "GetProcAddress:\npfnSendASPI32Command not found.", "Error FS 004"},
      {"old", with([](auto& a) { a.status = 0xE1; }), "Old ASPI manager.", "GetASPISupportInfo:"},
      {"real mode", with([](auto& a) { a.status = 0xE2; }),
       "ASPI for Windows does not support real mode.", "GetASPISupportInfo:"},
      {"no manager", with([](auto& a) { a.status = 0xE3; }), "Could not find the ASPI manager.",
       "GetASPISupportInfo:"},
      {"other", with([](auto& a) { a.status = 0x04; }), "Error initializing ASPI.",
       "GetASPISupportInfo:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::MachineConfig config;
    config.os.family = platform::OsFamily::Win9x;
    config.drives = {DriveAt("D:\\")};
    config.aspi = c.aspi;
    // Devices are added only when a layer exists, so the "no library" case has none.
    if (config.aspi) config.aspi->devices = {AspiDevice(0, 0, "D:\\")};
    auto machine = Machine(config);
    Notices notices;
    AtapiDevice device(DeviceServices::Of(*machine, notices.sink()));
    // Each failure raises exactly one notice.
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown[0].first, c.text);
    EXPECT_EQ(notices.shown[0].second, c.caption);
    EXPECT_EQ(device.DriveCount(), 0);  // the 9x family has no other way to its drives
    if (machine->simAspi()) {
      // After any of these failures the layer is unloaded.
      EXPECT_FALSE(machine->simAspi()->loaded());
    }
  }
}

}  // namespace
}  // namespace zelkor::atapi
