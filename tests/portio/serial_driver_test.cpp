// The port-level engine against the simulated machine's IDE channels: what the scan finds and
// lists, how the packet protocol copes with absent, hung and failing devices, and what a flash
// does to the drive behind the task file, seen through the drive's other door afterwards.
#include "portio/serial_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "portio/port_access.h"
#include "sim/drive/firmware_builder.h"
#include "sim/machine_file.h"
#include "sim/simulated_machine.h"
#include "tests/portio/machine_text.h"

namespace zelkor::portio {
namespace {

// Machine time runs fast: the engine's waits (100 ms resets, 5 s probes, 3 s at the end) take
// a hundredth of it.
constexpr const char* kFastMachine = "[machine]\nclock_scale = 100.0\n";

// Builds one drive entry whose id is unique to its channel and device; extra lines follow the
// fixed keys. For example, DriveAt(0x170, 1) gives id "ide-170-1", ide_base 0x170 and ide_device
// 1.
std::string DriveAt(std::uint16_t base, int device, const std::string& extra = "") {
  char text[200];
  std::snprintf(text, sizeof text,
                "[[drive]]\nid = \"ide-%X-%d\"\nide_base = 0x%X\nide_device = %d\n", base, device,
                base, device);
  return text + extra;
}

// Puts the clock-scale line first, so every machine in this suite runs on fast time.
std::unique_ptr<sim::SimulatedMachine> Machine(const std::string& text) {
  return MachineFromText("serial-driver-", kFastMachine + text);
}

// What the engine told the window, collected from its callbacks.
std::vector<std::string> g_texts;
// Collected in globals that SetUp clears, so each test sees only its own messages and percentages.
std::vector<std::int32_t> g_percents;
void CollectText(std::string text) {
  g_texts.push_back(std::move(text));
}
void CollectPercent(std::int32_t percent) {
  g_percents.push_back(percent);
}

class SerialDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_texts.clear();
    g_percents.clear();
  }
  // An engine with its helpers, scanned as the window scans at start-up.
  std::unique_ptr<TSerialDriver> ScannedEngine(platform::Platform& machine) {
    auto engine = std::make_unique<TSerialDriver>(machine);
    EXPECT_TRUE(engine->CreatePortHelpers());
    // Scans only when the ports are reachable; with no access the engine keeps an empty list.
    if (engine->PortReady()) engine->ScanDrives(true);
    engine->messageCallback = CollectText;
    engine->progressCallback = CollectPercent;
    return engine;
  }
};

// Formats a record as the window lists it: the base as four hex digits, the select value chosen by
// lun, and vendorProduct cut to 28 characters. For example, base 0x170 with lun 1 gives "[0170/B0]
// …".
std::string Line(const atapi::DriveRecord& record) {
  char line[64];
  std::snprintf(line, sizeof line, "[%04X/%02X] %.28s", record.ioBase,
                record.lun ? kSelectSlave : kSelectMaster, record.vendorProduct.c_str());
  return line;
}

std::vector<std::string> Lines(TSerialDriver& engine) {
  std::vector<std::string> lines;
  for (int i = 0; i < engine.DriveCount(); ++i) lines.push_back(Line(*engine.GetDrive(i)));
  return lines;
}

// The primary channel is scanned before the secondary one, and on each channel device 1 is scanned
// before device 0.
TEST_F(SerialDriverTest, TheScanFindsTheDrivesOnBothLegacyChannelsInProbeOrder) {
  auto machine = Machine(DriveAt(0x1F0, 0, "revision = \"ZA11\"\n") +
                         DriveAt(0x170, 0, "revision = \"ZA22\"\n") +
                         DriveAt(0x170, 1, "product = \"OTHER\"\nrevision = \"ZB33\"\n"));
  auto engine = ScannedEngine(*machine);
  // On each channel the second device (0xB0) is probed first.
  EXPECT_EQ(Lines(*engine), (std::vector<std::string>{
                                "[01F0/A0] DVDRW   18X18X12X       ZA11",
                                "[0170/B0] DVDRW   OTHER           ZB33",
                                "[0170/A0] DVDRW   18X18X12X       ZA22",
                            }));
  // Index 1 is the secondary slave, the second entry in the list above.
  const atapi::DriveRecord& second = *engine->GetDrive(1);
  EXPECT_EQ(second.vendor, "DVDRW   ");
  EXPECT_EQ(second.product, "OTHER           ");
  EXPECT_EQ(second.revision, "ZB33");
  EXPECT_EQ(second.lun, 1);
  EXPECT_EQ(second.present, 1);
  // After a scan that found drives, the first one is selected; an index past the end gives
  // nullptr.
  EXPECT_EQ(engine->selected, 0);
  EXPECT_EQ(engine->GetDrive(3), nullptr);
}

TEST_F(SerialDriverTest, EmptyChannelsAndUnreachablePortsListNothingQuickly) {
  // Two cases: no drives at all, and a drive behind a port space that cannot be reached.
  for (const char* ports : {"", "[ports]\nready = false\n"}) {
    SCOPED_TRACE(ports);
    // Only the unreachable case adds a drive, so its empty list comes from the ports and not from
    // the channel.
    auto machine = Machine(std::string(ports) + (*ports ? DriveAt(0x1F0, 0) : ""));
    const auto start = machine->clock().now();
    auto engine = ScannedEngine(*machine);
    EXPECT_EQ(engine->DriveCount(), 0);
    EXPECT_EQ(engine->selected, -1);
    // No probe waits for its time-out: an empty channel floats with busy clear.
    EXPECT_LT(machine->clock().now() - start, std::chrono::seconds(4));
  }
}

// A device that hangs on INQUIRY stays in the list as "ABNORMAL DEVICE" and does not stop the
// secondary channel from being scanned.
TEST_F(SerialDriverTest, ADeviceThatHangsOnInquiryIsListedAsAbnormal) {
  auto machine = Machine(DriveAt(0x1F0, 0, "ide_inquiry_hangs = true\n") + DriveAt(0x170, 0));
  auto engine = ScannedEngine(*machine);
  EXPECT_EQ(Lines(*engine), (std::vector<std::string>{"[01F0/A0] ABNORMAL DEVICE",
                                                      "[0170/A0] DVDRW   18X18X12X       ZA20"}));
}

TEST_F(SerialDriverTest, ADeviceStuckBusyDoesNotHoldTheScan) {
  auto machine = Machine(DriveAt(0x1F0, 0, "ide_stuck_busy = true\n") + DriveAt(0x170, 0));
  const auto start = machine->clock().now();
  auto engine = ScannedEngine(*machine);
  ASSERT_GE(engine->DriveCount(), 1);
  // Checked through the last entry, because the stuck device may or may not be listed ahead of it.
  EXPECT_EQ(Line(*engine->GetDrive(engine->DriveCount() - 1)),
            "[0170/A0] DVDRW   18X18X12X       ZA20");
  // The bound is in machine time, so a probe that waited out its full time-out on every device
  // would break it.
  EXPECT_LT(machine->clock().now() - start, std::chrono::seconds(20));
}

TEST_F(SerialDriverTest, APacketThatFailsCarriesItsSense) {
  auto machine = Machine(DriveAt(0x1F0, 0));
  auto engine = ScannedEngine(*machine);
  PacketResult result;
  // The first command byte is 0xFF and the other eleven bytes are zero.
  std::array<std::uint8_t, 12> unknown{0xFF};
  EXPECT_FALSE(
      engine->SendPacket(0x1F0, kSelectMaster, unknown, result, {}, 0, PacketDirection::None));
  // A failed packet returns false; the result carries the check condition, the drive's sense data
  // and the command bytes that were sent.
  EXPECT_EQ(result.outcome, PacketResult::kCheckCondition);
  EXPECT_EQ(result.senseKey, 5);  // illegal request
  EXPECT_EQ(result.asc, 0x20);    // invalid command operation code
  EXPECT_EQ(result.command[0], 0xFF);
}

TEST_F(SerialDriverTest, FlashingWithoutAUsableSelectionTouchesNoDrive) {
  auto machine = Machine(DriveAt(0x1F0, 0));
  auto engine = ScannedEngine(*machine);
  machine->drive(0).setLogging(true);
  // Commands logged during the scan are discarded, so any command found later came from the flash
  // attempts.
  machine->drive(0).clearCommands();
  std::vector<std::uint8_t> image(0x10000, 0xA5);
  engine->SetImage(image.data(), std::uint32_t(image.size()));

  // With no selection the flash fails with kFlashNoDrive. SelectDrive(1) also fails, because only
  // index 0 exists.
  engine->selected = -1;
  EXPECT_FALSE(engine->FlashDrive(true));
  EXPECT_EQ(engine->flashResult, kFlashNoDrive);
  EXPECT_FALSE(engine->SelectDrive(1));

  engine->selected = 0;
  // A selected record with a zero I/O base fails with kFlashNoIoBase.
  engine->drives[0].ioBase = 0;
  EXPECT_FALSE(engine->FlashDrive(true));
  EXPECT_EQ(engine->flashResult, kFlashNoIoBase);

  // Neither failure sent a command; only the first message was shown.
  EXPECT_TRUE(machine->drive(0).commands().empty());
  EXPECT_EQ(g_texts, std::vector<std::string>{"Initial variable ..."});
}

// A firmware image carrying the given revision, 2 MiB by default; the fixed seed makes the bytes
// the same in every run.
std::vector<std::uint8_t> Image(const std::string& revision, std::size_t size = 0x200000) {
  sim::FirmwareSpec spec;
  spec.size = size;
  spec.identity = {"DVDRW", "18X18X12X", revision, ""};
  spec.seed = 7;
  return sim::BuildFirmware(spec);
}

// Looks at the first CDB byte of each logged command, so logging must be on before the commands
// are sent.
bool Sent(const sim::SimulatedDrive& drive, std::uint8_t opcode) {
  const auto commands = drive.commands();
  return std::any_of(commands.begin(), commands.end(),
                     [&](const sim::LoggedCommand& c) { return c.cdb[0] == opcode; });
}

TEST_F(SerialDriverTest, AFlashWritesTheImageAndTheDriveRestartsWithIt) {
  auto machine = Machine(DriveAt(0x170, 1, "revision = \"ZA20\"\n"));
  auto engine = ScannedEngine(*machine);
  ASSERT_EQ(engine->DriveCount(), 1);
  machine->drive(0).setLogging(true);
  const std::vector<std::uint8_t> image = Image("ZA36");
  engine->SetImage(image.data(), std::uint32_t(image.size()));

  // With true the flash skips the skip-area step, so the messages have no "Auto judge" line and
  // the two query commands checked below are never sent.
  EXPECT_TRUE(engine->FlashDrive(true));
  EXPECT_EQ(engine->flashResult, kFlashDone);
  EXPECT_EQ(g_texts, (std::vector<std::string>{"Initial variable ...", "Clear unit attention ...",
                                               "Unlock low level flash ...",
                                               "Entering flash mode ...", "Checking flash type ...",
                                               "Updating ...", "Leaving flash mode ..."}));
  ASSERT_FALSE(g_percents.empty());
  EXPECT_EQ(g_percents.front(), 0);
  EXPECT_EQ(g_percents.back(), 100);
  // Without the skip area nothing asks the drive what kind it is.
  EXPECT_FALSE(Sent(machine->drive(0), 0x5A));
  EXPECT_FALSE(Sent(machine->drive(0), 0x46));
  EXPECT_TRUE(Sent(machine->drive(0), 0xDF));

  // Every flash cell equals the image, and the drive takes its revision from the new image.
  const auto cells = machine->drive(0).flashCells();
  EXPECT_TRUE(std::equal(cells.begin(), cells.end(), image.begin(), image.end()));
  EXPECT_EQ(machine->drive(0).identity().revision, "ZA36");
  // The ports find it again with the new firmware.
  engine->ScanDrives(false);
  EXPECT_EQ(Lines(*engine), std::vector<std::string>{"[0170/B0] DVDRW   18X18X12X       ZA36"});
}

TEST_F(SerialDriverTest, WithTheSkipAreaTheDriveIsAskedWhatKindItIs) {
  auto machine = Machine(DriveAt(0x1F0, 0));
  auto engine = ScannedEngine(*machine);
  machine->drive(0).setLogging(true);
  const std::vector<std::uint8_t> image = Image("ZA36");
  engine->SetImage(image.data(), std::uint32_t(image.size()));
  // With false the skip-area step runs, and the drive is asked with one of the two query commands.
  EXPECT_TRUE(engine->FlashDrive(false));
  EXPECT_NE(std::find(g_texts.begin(), g_texts.end(), "Auto judge skip area ..."), g_texts.end());
  EXPECT_TRUE(Sent(machine->drive(0), 0x5A) || Sent(machine->drive(0), 0x46));
}

TEST_F(SerialDriverTest, FailedFlashStepsGiveTheirCodesAndLeaveTheDriveAnAtaDeviceAgain) {
  struct Case {
    const char* drive;
    std::int32_t result;
  };
  // With no flash window, or an unknown chip id, the result is kFlashUnknownChip; a bad page gives
  // kFlashVerifyFailed.
  for (const Case& c : std::initializer_list<Case>{
           {"flash_window = \"none\"\n", kFlashUnknownChip},
           {"flash_chip = \"7E 7E\"\n", kFlashUnknownChip},
           {"flash_bad_page = 0x300\n", kFlashVerifyFailed},
       }) {
    SCOPED_TRACE(c.drive);
    auto machine = Machine(DriveAt(0x1F0, 0, c.drive));
    auto engine = ScannedEngine(*machine);
    const std::vector<std::uint8_t> image = Image("ZA36");
    engine->SetImage(image.data(), std::uint32_t(image.size()));
    EXPECT_FALSE(engine->FlashDrive(true));
    EXPECT_EQ(engine->flashResult, c.result);
    // Each failure still ends by leaving flash mode.
    EXPECT_EQ(g_texts.back(), "Leaving flash mode ...");
    // The leave command was taken: the drive answers a probe again.
    std::string text;
    EXPECT_TRUE(engine->ProbeDevice(0x1F0, kSelectMaster, text));
    EXPECT_EQ(text.substr(0, 8), "DVDRW   ");
    // SetUp runs once for the whole loop, so the messages are cleared for each case.
    g_texts.clear();
  }
}

// A drive on the primary master that answers the reset with the packet signature and then fails
// every packet command, REQUEST SENSE included: once a packet is in, its status shows ERR.
class FailingEveryPacket final : public platform::PortIo {
 public:
  // packets counts packet commands by their first command word; senseRequests counts those whose
  // first byte is 0x03.
  int packets = 0;
  int senseRequests = 0;

  bool ready() const override { return true; }
  // Only the selected master answers, and a deselected device reads 0. Registers 4 and 5 give the
  // signature. The status register reads 0 before any packet or after a reset, 0x08 while the six
  // command words are taken, and 0x51 once they are all in.
  std::uint8_t inByte(std::uint16_t port) override {
    if (!master_) return 0;
    switch (port - kPrimaryBase) {
      case 4:
        return 0x14;
      case 5:
        return 0xEB;
      case 7:
        return packetWords_ < 0 ? 0x00 : packetWords_ < 6 ? 0x08 : 0x51;
      default:
        return 0;
    }
  }
  void outByte(std::uint16_t port, std::uint8_t value) override {
    // A write to the device register selects the master only when the value is kSelectMaster.
    if (port == kPrimaryBase + 6) master_ = value == kSelectMaster;
    if (port != kPrimaryBase + 7 || !master_) return;
    packetWords_ = value == 0xA0 ? 0 : -1;  // PACKET, or a reset
  }
  std::uint16_t inWord(std::uint16_t) override { return 0; }
  // Data words count only while a packet is being taken, up to six (a 12-byte command). The low
  // byte of the first word is the command's first byte.
  void outWord(std::uint16_t port, std::uint16_t value) override {
    if (port != kPrimaryBase || packetWords_ < 0 || packetWords_ >= 6) return;
    if (packetWords_++ == 0) {
      ++packets;
      if ((value & 0xFF) == 0x03) ++senseRequests;
    }
  }

 private:
  bool master_ = false;
  int packetWords_ = -1;
};

// The fast simulated machine with `ports` behind its port library.
class MachineWithPorts final : public platform::Platform {
 public:
  // Owns the machine but only borrows the ports, which must outlive this object.
  MachineWithPorts(std::unique_ptr<sim::SimulatedMachine> machine, platform::PortIo& ports)
      : machine_(std::move(machine)), library_(ports) {}
  platform::Clock& clock() override { return machine_->clock(); }
  platform::SystemFacts& systemFacts() override { return machine_->systemFacts(); }
  platform::PowerSource& power() override { return machine_->power(); }
  platform::SystemStore& store() override { return machine_->store(); }
  platform::OpticalDrives& opticalDrives() override { return machine_->opticalDrives(); }
  // With no ASPI layer, the engine can reach the drive only through the ports.
  platform::AspiLayer* aspi() override { return nullptr; }
  platform::PortIo& portIo() override { return library_.ports(); }
  platform::PortLibrary& portLibrary() override { return library_; }
  platform::DeviceManager& deviceManager() override { return machine_->deviceManager(); }
  platform::KernelDriverAccess& kernelDriver() override { return machine_->kernelDriver(); }

 private:
  // The loaded object it returns forwards to this owner by pointer, so it must not outlive the
  // MachineWithPorts.
  class Library final : public platform::PortLibrary, public platform::LoadedPortLibrary {
   public:
    explicit Library(platform::PortIo& ports) : ports_(&ports) {}
    // Needs no installed files, reports every export and a last state of 0, so a port object built
    // on it is ready.
    bool needsInstalledFiles() const override { return false; }
    std::unique_ptr<platform::LoadedPortLibrary> load(std::string_view) override {
      return std::make_unique<Loaded>(*this);
    }
    bool hasExport(std::string_view) const override { return true; }
    std::int32_t lastState(std::span<char>) override { return 0; }
    platform::PortIo& ports() override { return *ports_; }

   private:
    struct Loaded final : platform::LoadedPortLibrary {
      explicit Loaded(Library& owner) : owner_(&owner) {}
      bool hasExport(std::string_view name) const override { return owner_->hasExport(name); }
      std::int32_t lastState(std::span<char> text) override { return owner_->lastState(text); }
      platform::PortIo& ports() override { return owner_->ports(); }
      Library* owner_;
    };
    platform::PortIo* ports_;
  };
  std::unique_ptr<sim::SimulatedMachine> machine_;
  Library library_;
};

TEST_F(SerialDriverTest, ADriveThatFailsRequestSenseTooIsAskedForItOnceACommand) {
  FailingEveryPacket drive;
  MachineWithPorts machine(Machine(""), drive);
  auto engine = ScannedEngine(machine);
  // Found by its signature; its INQUIRY failed and so did the one REQUEST SENSE after it.
  ASSERT_EQ(engine->DriveCount(), 1);
  // During the scan, one INQUIRY failed and the single REQUEST SENSE after it failed too, yet the
  // signature alone got the drive listed.
  EXPECT_EQ(drive.packets, 2);
  EXPECT_EQ(drive.senseRequests, 1);

  PacketResult result;
  const std::array<std::uint8_t, 12> testUnitReady{};
  EXPECT_FALSE(engine->SendPacket(kPrimaryBase, kSelectMaster, testUnitReady, result, {}, 0,
                                  PacketDirection::None));
  // When the sense request fails too, there is no sense data to mark a check condition, so the
  // outcome is kFailed.
  EXPECT_EQ(result.outcome, PacketResult::kFailed);  // no sense to tell a check condition by
  // Exactly one more sense request: a failed request is not retried.
  EXPECT_EQ(drive.senseRequests, 2);
}

TEST(SkipArea, ByDriveKindAndByImageSize) {
  struct Case {
    std::uint32_t imageSize;
    int kind;
    SkipArea area;
  };
  // Kind 0 picks the pair by image size, and a size in no row, such as 0x30000, gives {0, 0}. A
  // non-zero kind picks by kind whatever the size; for example, kind 12 with 0x20000 gives the
  // pair that size 0x200000 gives for kind 0. Kinds 13 and 14 give {0, 0}.
  for (const Case& c : std::initializer_list<Case>{
           {0x20000, 0, {0x2000, 0x1000}},
           {0x40000, 0, {0x2000, 0x2000}},
           {0x80000, 0, {0x3000, 0x1000}},
           {0x100000, 0, {0x2000, 0x2000}},
           {0x200000, 0, {0x1E0000, 0x20000}},
           {0x30000, 0, {0, 0}},
           {0x200000, 1, {0x2000, 0x1000}},
           {0x200000, 2, {0x2000, 0x2000}},
           {0x200000, 3, {0x3000, 0x1000}},
           {0x200000, 4, {0x3000, 0x1000}},
           {0x20000, 7, {0x2000, 0x2000}},
           {0x20000, 12, {0x1E0000, 0x20000}},
           {0x200000, 13, {0, 0}},
           {0x200000, 14, {0, 0}},
       }) {
    EXPECT_EQ(SkipAreaFor(c.imageSize, c.kind), c.area) << c.imageSize << " kind " << c.kind;
  }
}

}  // namespace
}  // namespace zelkor::portio
