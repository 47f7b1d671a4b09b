// The task-file door of the simulated drive, driven by a host written from the ATA/ATAPI
// register protocol: select, reset and signature, PACKET with its command, data and status
// phases in byte-count pieces, REQUEST SENSE after a failure. The drive behind the door is the
// one the pass-through door reaches, so what one door changes the other sees.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/drive/firmware_builder.h"
#include "sim/machine_file.h"
#include "sim/simulated_machine.h"

namespace zelkor::sim {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kBusy = 0x80, kDrq = 0x08, kErr = 0x01;

struct PacketResult {
  bool completed = false;  // ending status without error
  bool timedOut = false;
  std::uint8_t status = 0;
  std::uint8_t error = 0;
  std::vector<std::uint8_t> data;     // bytes the device sent
  std::vector<std::size_t> pieces;    // byte count of each DRQ piece
  std::vector<std::uint8_t> reasons;  // interrupt reason (CoD/IO) of each piece
  std::uint8_t endingReason = 0;
};

// A polling host on one channel.
class PioHost {
 public:
  PioHost(platform::PortIo& ports, const platform::Clock& clock, std::uint16_t base,
          std::uint16_t control)
      : ports_(ports), clock_(clock), base_(base), control_(control) {}

  void select(std::uint8_t device) { ports_.outByte(base_ + 6, device ? 0xB0 : 0xA0); }
  std::uint8_t status() { return ports_.inByte(base_ + 7); }
  std::uint8_t reg(int offset) { return ports_.inByte(std::uint16_t(base_ + offset)); }

  // Polls the status until `done` says so or `seconds` of machine time pass.
  template <typename Done>
  bool waitFor(Done done, double seconds) {
    const auto deadline = clock_.now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::duration<double>(seconds));
    while (true) {
      if (done(status())) return true;
      if (clock_.now() > deadline) return false;
    }
  }

  // DEVICE RESET, then the packet-device signature in the cylinder registers.
  bool resetAndSignature(std::uint8_t device, double seconds = 1.0) {
    select(device);
    // Cleared first, so that a signature seen afterwards is the device's answer.
    for (int offset : {1, 2, 4, 5}) ports_.outByte(std::uint16_t(base_ + offset), 0);
    ports_.outByte(base_ + 7, 0x08);
    if (!waitFor([](std::uint8_t s) { return !(s & kBusy); }, seconds)) return false;
    return reg(4) == 0x14 && reg(5) == 0xEB;
  }

  // Software reset through the device-control register.
  bool softResetAndSignature(std::uint8_t device) {
    ports_.outByte(control_, 0x04);
    ports_.outByte(control_, 0x00);
    select(device);
    if (!waitFor([](std::uint8_t s) { return !(s & kBusy); }, 1.0)) return false;
    return reg(4) == 0x14 && reg(5) == 0xEB;
  }

  PacketResult packet(std::uint8_t device, std::array<std::uint8_t, 12> cdb,
                      std::uint16_t byteLimit, std::vector<std::uint8_t> out = {},
                      double seconds = 1.0) {
    PacketResult result;
    select(device);
    auto idle = [](std::uint8_t s) { return !(s & (kBusy | kDrq)); };
    if (!waitFor(idle, seconds)) return timedOut(result);
    ports_.outByte(base_ + 1, 0);
    ports_.outByte(base_ + 4, std::uint8_t(byteLimit));
    ports_.outByte(base_ + 5, std::uint8_t(byteLimit >> 8));
    ports_.outByte(base_ + 7, 0xA0);
    auto wantsPacket = [](std::uint8_t s) { return (s & (kBusy | kDrq | kErr)) == kDrq; };
    if (!waitFor(wantsPacket, seconds)) return timedOut(result);
    EXPECT_EQ(reg(2) & 0x03, 0x01) << "the device asks for the command packet";
    for (std::size_t i = 0; i < 12; i += 2) {
      ports_.outWord(base_, std::uint16_t(cdb[i] | (cdb[i + 1] << 8)));
    }
    std::size_t sent = 0;
    while (true) {
      if (!waitFor([](std::uint8_t s) { return !(s & kBusy); }, seconds)) return timedOut(result);
      result.status = status();
      if (result.status & kErr) {
        result.error = reg(1);
        result.endingReason = reg(2) & 0x03;
        return result;
      }
      if (!(result.status & kDrq)) {
        result.completed = true;
        result.endingReason = reg(2) & 0x03;
        return result;
      }
      const std::size_t count = reg(4) | (reg(5) << 8);
      const std::uint8_t reason = reg(2) & 0x03;
      result.pieces.push_back(count);
      result.reasons.push_back(reason);
      for (std::size_t i = 0; i < (count + 1) / 2; ++i) {
        if (reason & 0x02) {
          const std::uint16_t word = ports_.inWord(base_);
          result.data.push_back(std::uint8_t(word));
          if (2 * i + 1 < count) result.data.push_back(std::uint8_t(word >> 8));
        } else {
          auto at = [&](std::size_t k) -> std::uint16_t { return k < out.size() ? out[k] : 0; };
          ports_.outWord(base_, std::uint16_t(at(sent) | (at(sent + 1) << 8)));
          sent += 2;
        }
      }
    }
  }

 private:
  static PacketResult timedOut(PacketResult result) {
    result.timedOut = true;
    return result;
  }

  platform::PortIo& ports_;
  const platform::Clock& clock_;
  std::uint16_t base_;
  std::uint16_t control_;
};

std::array<std::uint8_t, 12> Inquiry(std::uint8_t length) {
  return {0x12, 0, 0, 0, length, 0, 0, 0, 0, 0, 0, 0};
}
std::array<std::uint8_t, 12> RequestSense() {
  return {0x03, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0};
}
std::array<std::uint8_t, 12> TestUnitReady() {
  return {};
}
std::array<std::uint8_t, 12> WriteBuffer(std::uint32_t offset, std::uint32_t length) {
  return {0x3B,
          0x05,
          0x01,
          std::uint8_t(offset >> 16),
          std::uint8_t(offset >> 8),
          std::uint8_t(offset),
          std::uint8_t(length >> 16),
          std::uint8_t(length >> 8),
          std::uint8_t(length),
          0x00,
          0,
          0};
}
std::array<std::uint8_t, 12> ReadBuffer(std::uint32_t offset, std::uint32_t length) {
  auto cdb = WriteBuffer(offset, length);
  cdb[0] = 0x3C;
  cdb[1] = 0x01;
  return cdb;
}

// Pass-through on the same machine.
struct PassThroughAnswer {
  platform::ScsiOutcome outcome;
  std::vector<std::uint8_t> data;
};
PassThroughAnswer PassThrough(platform::DriveHandle& drive, std::array<std::uint8_t, 12> cdb,
                              platform::DataDirection direction, std::vector<std::uint8_t> data) {
  platform::ScsiCommand command;
  std::copy(cdb.begin(), cdb.end(), command.cdb.begin());
  command.cdbLength = 12;
  command.direction = direction;
  command.data = data;
  command.timeoutSeconds = 5;
  PassThroughAnswer answer{drive.execute(command), {}};
  data.resize(answer.outcome.transferred);
  answer.data = std::move(data);
  return answer;
}

class IdeTaskFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<SimulatedMachine> Load(const std::string& text) {
    return LoadSimulatedMachine(Write(text));
  }
  std::filesystem::path Write(const std::string& text) {
    const auto file =
        std::filesystem::path(::testing::TempDir()) /
        ("ide-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         std::to_string(files_++) + ".toml");
    std::ofstream(file) << text;
    return file;
  }
  int files_ = 0;
};

constexpr const char* kTwoDrives = R"(
[machine]
clock_scale = 1000.0
[ports]
[[ports.controller]]
base = 0xE800
control = 0xEC02
[[drive]]
root = 'D:\'
vendor = "ALPHA"
product = "WRITER ONE"
revision = "A100"
ide_base = 0x1F0
ide_device = 0
[[drive]]
root = 'E:\'
vendor = "BETA"
product = "WRITER TWO"
revision = "B200"
ide_base = 0xE800
ide_device = 1
)";

TEST_F(IdeTaskFileTest, ResetShowsThePacketSignatureOnEveryChannelADriveSitsOn) {
  auto machine = Load(kTwoDrives);
  platform::PortIo& ports = machine->portIo();
  ASSERT_TRUE(ports.ready());
  PioHost primary(ports, machine->clock(), 0x1F0, 0x3F6);
  EXPECT_TRUE(primary.resetAndSignature(0));
  EXPECT_TRUE(primary.softResetAndSignature(0));
  PioHost extra(ports, machine->clock(), 0xE800, 0xEC02);
  EXPECT_TRUE(extra.resetAndSignature(1));
  EXPECT_TRUE(extra.softResetAndSignature(1));

  // The IDENTIFY PACKET DEVICE block names a packet device of the CD/DVD type and the drive.
  extra.select(1);
  ports.outByte(0xE807, 0xA1);
  ASSERT_TRUE(extra.waitFor([](std::uint8_t s) { return (s & 0x88) == kDrq; }, 1.0));
  std::vector<std::uint16_t> words;
  for (int i = 0; i < 256; ++i) words.push_back(ports.inWord(0xE800));
  EXPECT_EQ(words[0] & 0xDF03, 0x8500);
  std::string model;
  for (int i = 27; i < 47; ++i) {
    model += char(words[std::size_t(i)] >> 8);
    model += char(words[std::size_t(i)] & 0xFF);
  }
  EXPECT_EQ(model.substr(0, 18), "BETA    WRITER TWO");
  EXPECT_EQ(extra.status() & (kBusy | kDrq | kErr), 0);
}

TEST_F(IdeTaskFileTest, PacketCommandsGiveThePassThroughAnswersInByteCountPieces) {
  auto machine = Load(kTwoDrives);
  PioHost host(machine->portIo(), machine->clock(), 0x1F0, 0x3F6);
  ASSERT_TRUE(host.resetAndSignature(0));
  auto opened = machine->opticalDrives().open("D:\\");
  ASSERT_TRUE(opened.handle);

  // The power-on unit attention fails the first command; its sense is what REQUEST SENSE
  // returns next, and the error register carries the sense key.
  PacketResult ready = host.packet(0, TestUnitReady(), 0);
  ASSERT_FALSE(ready.timedOut);
  EXPECT_FALSE(ready.completed);
  EXPECT_EQ(ready.status & kErr, kErr);
  EXPECT_EQ(ready.error >> 4, 0x06);
  EXPECT_EQ(ready.endingReason, 0x03);
  PacketResult sense = host.packet(0, RequestSense(), 18);
  ASSERT_TRUE(sense.completed);
  ASSERT_EQ(sense.data.size(), 18u);
  EXPECT_EQ(sense.data[2] & 0x0F, 0x06);
  EXPECT_EQ(sense.data[12], 0x29);
  // The attention is gone for both doors: what is left is the missing disc.
  EXPECT_EQ(host.packet(0, TestUnitReady(), 0).error >> 4, 0x02);
  EXPECT_EQ(PassThrough(*opened.handle, TestUnitReady(), platform::DataDirection::None, {})
                .outcome.senseKey(),
            0x02);

  // INQUIRY in pieces of at most 16 bytes, the same bytes as through pass-through.
  PacketResult inquiry = host.packet(0, Inquiry(96), 16);
  ASSERT_TRUE(inquiry.completed);
  const auto expected = PassThrough(*opened.handle, Inquiry(96), platform::DataDirection::In,
                                    std::vector<std::uint8_t>(96));
  EXPECT_EQ(inquiry.data, expected.data);
  EXPECT_EQ(inquiry.pieces, (std::vector<std::size_t>(6, 16)));
  EXPECT_EQ(inquiry.reasons, (std::vector<std::uint8_t>(6, 0x02)));
  EXPECT_EQ(inquiry.endingReason, 0x03);
  EXPECT_EQ(std::string(inquiry.data.begin() + 8, inquiry.data.begin() + 13), "ALPHA");

  // An odd limit moves one byte less per piece.
  PacketResult odd = host.packet(0, Inquiry(36), 15);
  ASSERT_TRUE(odd.completed);
  EXPECT_EQ(odd.pieces, (std::vector<std::size_t>{14, 14, 8}));
  EXPECT_EQ(odd.data, std::vector<std::uint8_t>(expected.data.begin(), expected.data.begin() + 36));

  // A data-out vendor command through the task file, read back through pass-through ...
  std::vector<std::uint8_t> block(100);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::uint8_t(i * 7 + 1);
  PacketResult write = host.packet(0, WriteBuffer(0x400, 100), 32, block);
  ASSERT_TRUE(write.completed) << int(write.status) << " " << int(write.error);
  EXPECT_EQ(write.pieces, (std::vector<std::size_t>{32, 32, 32, 4}));
  EXPECT_EQ(write.reasons, (std::vector<std::uint8_t>(4, 0x00)));
  const auto readBack = PassThrough(*opened.handle, ReadBuffer(0x400, 100),
                                    platform::DataDirection::In, std::vector<std::uint8_t>(100));
  ASSERT_TRUE(readBack.outcome.statusGood());
  EXPECT_EQ(readBack.data, block);

  // ... and the other way round.
  std::vector<std::uint8_t> other(64, 0xA5);
  ASSERT_TRUE(
      PassThrough(*opened.handle, WriteBuffer(0x800, 64), platform::DataDirection::Out, other)
          .outcome.statusGood());
  PacketResult read = host.packet(0, ReadBuffer(0x800, 64), 0x40);
  ASSERT_TRUE(read.completed);
  EXPECT_EQ(read.data, other);

  // A command the drive does not know: ILLEGAL REQUEST, then its sense.
  PacketResult unknown = host.packet(0, {0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(unknown.error >> 4, 0x05);
  PacketResult illegal = host.packet(0, RequestSense(), 18);
  ASSERT_TRUE(illegal.completed);
  EXPECT_EQ(illegal.data[2] & 0x0F, 0x05);
  EXPECT_EQ(illegal.data[12], 0x20);
}

// One drive, two doors: firmware downloaded through the task file is what the drive runs and
// reports everywhere afterwards.
TEST_F(IdeTaskFileTest, FirmwareDownloadedThroughTheTaskFileShowsThroughEveryDoor) {
  auto machine = Load(R"(
[machine]
clock_scale = 1000.0
[[drive]]
root = 'D:\'
flash_size = 65536
power_on_attention = false
ide_base = 0x1F0
)");
  PioHost host(machine->portIo(), machine->clock(), 0x1F0, 0x3F6);
  ASSERT_TRUE(host.resetAndSignature(0));
  FirmwareSpec spec;
  spec.size = 65536;
  spec.identity = {"DVDRW", "18X18X12X", "ZB99", ""};
  spec.seed = 99;
  const std::vector<std::uint8_t> image = BuildFirmware(spec);

  ASSERT_TRUE(host.packet(0, {0xF2, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0).completed);
  for (std::uint32_t at = 0; at < image.size(); at += 4096) {
    std::vector<std::uint8_t> block(image.begin() + at, image.begin() + at + 4096);
    std::uint16_t sum = 0;
    for (std::uint8_t b : block) sum = std::uint16_t(sum + b);
    block.push_back(std::uint8_t(sum));
    block.push_back(std::uint8_t(sum >> 8));
    const PacketResult sent =
        host.packet(0,
                    {0xF2, 0x03, std::uint8_t(at >> 24), std::uint8_t(at >> 16),
                     std::uint8_t(at >> 8), std::uint8_t(at), 0, 0, 0x10, 0x02, 0, 0},
                    0x800, block);
    ASSERT_TRUE(sent.completed) << at << " error " << int(sent.error);
    EXPECT_EQ(sent.pieces, (std::vector<std::size_t>{2048, 2048, 2}));
  }
  ASSERT_TRUE(host.packet(0, {0xF2, 0x04, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x00, 0, 0}, 0).completed);

  EXPECT_EQ(machine->drive(0).flash(), image);
  auto opened = machine->opticalDrives().open("D:\\");
  ASSERT_TRUE(opened.handle);
  const auto inquiry = PassThrough(*opened.handle, Inquiry(36), platform::DataDirection::In,
                                   std::vector<std::uint8_t>(36));
  EXPECT_EQ(std::string(inquiry.data.begin() + 32, inquiry.data.begin() + 36), "ZB99");
  const PacketResult portInquiry = host.packet(0, Inquiry(36), 36);
  EXPECT_EQ(portInquiry.data, inquiry.data);
}

TEST_F(IdeTaskFileTest, EmptyPlacesReadAsAFloatingBusAndANotReadyLibraryReadsZero) {
  auto machine = Load(kTwoDrives);
  platform::PortIo& ports = machine->portIo();
  // The secondary channel has no device: the pull-down on data line 7 gives 0x7F, busy clear,
  // so a host sees no signature at once instead of waiting.
  PioHost secondary(ports, machine->clock(), 0x170, 0x376);
  for (std::uint8_t device : {0, 1}) {
    secondary.select(device);
    EXPECT_EQ(secondary.status(), 0x7F);
    EXPECT_FALSE(secondary.resetAndSignature(device, 0.01));
  }
  EXPECT_EQ(ports.inWord(0x170), 0xFF7F);
  // Device 1 missing beside device 0: device 0 answers its status with 0.
  PioHost primary(ports, machine->clock(), 0x1F0, 0x3F6);
  ASSERT_TRUE(primary.resetAndSignature(0));
  primary.select(1);
  EXPECT_EQ(primary.status(), 0x00);
  EXPECT_FALSE(primary.resetAndSignature(1, 0.01));
  EXPECT_TRUE(primary.resetAndSignature(0)) << "the reset of the missing device left device 0";
  // Device 0 missing beside device 1 on the extra controller: the bus floats.
  PioHost extra(ports, machine->clock(), 0xE800, 0xEC02);
  extra.select(0);
  EXPECT_EQ(extra.status(), 0x7F);
  // Ports no channel decodes.
  EXPECT_EQ(ports.inByte(0x1E8), 0xFF);
  EXPECT_EQ(ports.inWord(0x4000), 0xFFFF);

  // A machine without the legacy channels decodes nothing there.
  auto modern = Load(R"(
[ports]
legacy_channels = false
[[ports.controller]]
base = 0xE800
)");
  EXPECT_EQ(modern->portIo().inByte(0x1F7), 0xFF);
  EXPECT_EQ(modern->portIo().inByte(0x376), 0xFF);
  EXPECT_EQ(modern->portIo().inByte(0xE807), 0x7F);
  EXPECT_EQ(modern->portIo().inByte(0xEA06), 0x7F) << "the control port lies at base + 0x206";
}

TEST_F(IdeTaskFileTest, NotReadyPortsReadZeroAndIgnoreWrites) {
  auto machine = Load(R"(
[machine]
clock_scale = 1000.0
[ports]
ready = false
[[drive]]
root = 'D:\'
ide_base = 0x170
)");
  platform::PortIo& ports = machine->portIo();
  EXPECT_FALSE(ports.ready());
  PioHost host(ports, machine->clock(), 0x170, 0x376);
  EXPECT_FALSE(host.resetAndSignature(0, 0.01));
  for (std::uint16_t port : {0x170, 0x174, 0x175, 0x177, 0x376, 0x1F7, 0x80}) {
    EXPECT_EQ(ports.inByte(port), 0) << port;
    EXPECT_EQ(ports.inWord(port), 0) << port;
  }
}

TEST_F(IdeTaskFileTest, TaskFileFaults) {
  auto machine = Load(R"(
[machine]
clock_scale = 1000.0
[[drive]]
root = 'D:\'
ide_base = 0x1F0
ide_stuck_busy = true
[[drive]]
root = 'E:\'
ide_base = 0x170
ide_device = 1
ide_inquiry_hangs = true
ide_command_time = 0.05
)");
  platform::PortIo& ports = machine->portIo();
  // Never leaves busy: every register shows busy, a reset changes nothing, no signature.
  PioHost stuck(ports, machine->clock(), 0x1F0, 0x3F6);
  EXPECT_FALSE(stuck.resetAndSignature(0, 0.5));
  EXPECT_FALSE(stuck.softResetAndSignature(0));
  EXPECT_EQ(stuck.reg(4), kBusy);
  EXPECT_EQ(stuck.reg(5), kBusy);
  EXPECT_EQ(ports.inByte(0x3F6), kBusy);

  // Hangs on INQUIRY: the signature is there, other commands work (and take their busy
  // time), INQUIRY never ends, and a reset brings the device back.
  PioHost hangs(ports, machine->clock(), 0x170, 0x376);
  ASSERT_TRUE(hangs.resetAndSignature(1));
  const auto before = machine->clock().now();
  PacketResult sense = hangs.packet(1, RequestSense(), 18);
  EXPECT_TRUE(sense.completed);
  EXPECT_GE(machine->clock().now() - before, 50ms);
  PacketResult inquiry = hangs.packet(1, Inquiry(96), 96, {}, 2.0);
  EXPECT_TRUE(inquiry.timedOut);
  EXPECT_EQ(hangs.status() & kBusy, kBusy);
  ASSERT_TRUE(hangs.resetAndSignature(1));
  EXPECT_TRUE(hangs.packet(1, RequestSense(), 18).completed);
  // The drive behind the door is fine: pass-through still answers INQUIRY.
  auto opened = machine->opticalDrives().open("E:\\");
  ASSERT_TRUE(opened.handle);
  EXPECT_TRUE(PassThrough(*opened.handle, Inquiry(36), platform::DataDirection::In,
                          std::vector<std::uint8_t>(36))
                  .outcome.statusGood());
}

// A window that records what reaches it and shows a fixed mode status.
class RecordingWindow final : public FlashModeWindow {
 public:
  explicit RecordingWindow(std::vector<std::string>& log) : log_(log) {}
  bool enter(std::uint8_t modeByte) override {
    log_.push_back("enter " + std::to_string(modeByte));
    return true;
  }
  std::uint8_t read(std::uint8_t offset) override { return offset == 7 ? 0x72 : offset; }
  void write(std::uint8_t offset, std::uint8_t value) override {
    log_.push_back("write " + std::to_string(offset) + "=" + std::to_string(value));
  }
  void leave() override { log_.push_back("leave"); }

 private:
  std::vector<std::string>& log_;
};

TEST_F(IdeTaskFileTest, FlashModeIsASeamForTheWindowBehindTheTaskFile) {
  auto machine = Load(kTwoDrives);
  platform::PortIo& ports = machine->portIo();
  PioHost host(ports, machine->clock(), 0x1F0, 0x3F6);
  ASSERT_TRUE(host.resetAndSignature(0));
  auto enter = [&](std::uint8_t modeByte) {
    host.select(0);
    ports.outByte(0x1F3, modeByte);
    ports.outByte(0x1F7, FlashModeWindow::kEnterCommand);
    return host.status();
  };
  // A window that refuses the entry (the drive's own one takes only mode byte 0x2A) leaves the
  // command an unknown ATA command.
  EXPECT_EQ(enter(0x00), 0x51);
  EXPECT_EQ(ports.inByte(0x1F1), 0x04);

  std::vector<std::string> log;
  machine->simPorts().channel(0x1F0)->device(0)->attachFlashWindow(
      std::make_unique<RecordingWindow>(log));
  EXPECT_EQ(enter(0x2A), 0x72);
  ports.outByte(0x1F4, 0x12);
  EXPECT_EQ(ports.inByte(0x1F3), 3);
  ports.outByte(0x1F7, FlashModeWindow::kLeaveCommand);
  EXPECT_EQ(log, (std::vector<std::string>{"enter 42", "write 4=18", "leave"}));
  // Back in ATA operation.
  EXPECT_TRUE(host.packet(0, Inquiry(36), 36).completed);
}

// A command the drive takes long over keeps the task file busy for that machine time instead of
// holding the port call: the host gives up at its own time-out, or waits and gets the answer.
TEST_F(IdeTaskFileTest, ASlowDriveCommandIsABusyPeriod) {
  auto machine = Load(R"(
[machine]
clock_scale = 100.0
[[drive]]
root = 'D:\'
power_on_attention = false
ide_base = 0x170
[[drive.fault]]
kind = "hang"
command = "inquiry"
seconds = 1000.0
[[drive.fault]]
kind = "hang"
command = "read_ext_revision"
seconds = 3.0
)");
  PioHost host(machine->portIo(), machine->clock(), 0x170, 0x376);
  ASSERT_TRUE(host.resetAndSignature(0));
  auto start = machine->clock().now();
  EXPECT_TRUE(host.packet(0, Inquiry(36), 36, {}, 2.0).timedOut);
  EXPECT_LT(machine->clock().now() - start, 100s);
  ASSERT_TRUE(host.resetAndSignature(0));

  start = machine->clock().now();
  const PacketResult revision =
      host.packet(0, {0xF3, 0x0E, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 16, {}, 5.0);
  EXPECT_TRUE(revision.completed);
  EXPECT_GE(machine->clock().now() - start, 3s);
  EXPECT_EQ(std::string(revision.data.begin(), revision.data.begin() + 4), "ZA20");
}

TEST_F(IdeTaskFileTest, MachineFileRejectsBadPlacesOnTheBus) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"[[drive]]\nroot = 'D:\\'\nide_base = 0x1E8\n", "ide_base"},
      {"[[drive]]\nroot = 'D:\\'\nide_device = 1\n", "ide_device"},
      {"[[drive]]\nroot = 'D:\\'\nide_base = 0x170\nide_device = 2\n", "ide_device"},
      {"[[drive]]\nroot = 'D:\\'\nide_base = 0x170\n[[drive]]\nroot = 'E:\\'\nide_base = 0x170\n",
       "ide_device"},
      {"[ports]\nlegacy_channels = false\n[[drive]]\nroot = 'D:\\'\nide_base = 0x1F0\n",
       "ide_base"},
      {"[ports]\n[[ports.controller]]\nbase = 0x1F4\n", "controller"},
      {"[ports]\n[[ports.controller]]\ncontrol = 0x3F6\n", "base"},
  };
  for (const auto& [text, key] : cases) {
    SCOPED_TRACE(text);
    try {
      LoadMachineFile(Write(text));
      ADD_FAILURE() << "accepted";
    } catch (const MachineFileError& error) {
      EXPECT_NE(std::string(error.what()).find(key), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace zelkor::sim
