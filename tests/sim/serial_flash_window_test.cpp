// The drive's flash mode behind the task file, driven by a host written from the register
// protocol of the serial-flash window: enter flash mode, tell the window mode by its status,
// move bytes through the window positions, and talk to the flash chip with serial commands.
// The chip table the host identifies against is the engine's own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "portio/serial_flash_chips.h"
#include "sim/drive/firmware_builder.h"
#include "sim/machine_file.h"
#include "sim/simulated_machine.h"

namespace zelkor::sim {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kWriteEnable = 0x06, kWriteDisable = 0x04, kReadStatus = 0x05, kRead = 0x03,
                       kPageProgram = 0x02, kSectorErase = 0xD8, kChipErase = 0xC7;

class WindowHost {
 public:
  WindowHost(platform::PortIo& ports, const platform::Clock& clock, std::uint16_t base,
             std::uint8_t select)
      : ports_(ports), clock_(clock), base_(base), select_(select) {}

  std::uint8_t status() { return ports_.inByte(std::uint16_t(base_ + 7)); }
  void out(int offset, std::uint8_t value) { ports_.outByte(std::uint16_t(base_ + offset), value); }

  bool enterFlashMode() {
    out(6, select_);
    for (int attempt = 0; attempt < 30; ++attempt) {
      out(3, 0x2A);
      out(7, 0x80);
      clock_.sleepFor(50ms);
      const std::uint8_t s = status();
      if (s == 0x71 || s == 0x72 || s == 0x73) return true;
    }
    return false;
  }
  void leaveFlashMode() {
    out(6, select_);
    const std::uint8_t s = status();
    if (s == 0x71 || s == 0x72 || s == 0x73) out(7, 0x81);
  }
  // Mode A shows 0x72, mode B 0x73.
  bool checkMode() {
    out(6, select_);
    if (status() == 0x72) {
      modeA_ = true;
      modeStatus_ = 0x72;
      return true;
    }
    if (status() == 0x73) {
      modeA_ = false;
      modeStatus_ = 0x73;
      return true;
    }
    return false;
  }
  bool modeA() const { return modeA_; }

  bool waitModeStatus() {
    const auto deadline = clock_.now() + 3s;
    for (;;) {
      const bool expired = clock_.now() > deadline;
      if (status() == modeStatus_) return true;
      if (expired) return false;
    }
  }
  void address(std::uint16_t index) {
    out(6, select_);
    if (modeA_) {
      const std::uint16_t at = std::uint16_t(index + 0x8800);
      out(5, std::uint8_t(at >> 8));
      out(4, std::uint8_t(at));
    } else {
      out(4, std::uint8_t(index));
      out(5, std::uint8_t(index >> 8));
    }
  }
  void put(std::uint16_t index, std::uint8_t value) {
    address(index);
    out(3, value);
    out(7, 0x01);
    waitModeStatus();
  }
  std::uint8_t get(std::uint16_t index) {
    address(index);
    out(7, 0x00);
    return waitModeStatus() ? ports_.inByte(std::uint16_t(base_ + 3)) : 0xFF;
  }
  void transfer(std::uint16_t readCount, std::uint16_t writeCount) {
    out(6, select_);
    if (modeA_) {
      out(1, std::uint8_t(writeCount));
      out(2, std::uint8_t(writeCount >> 8));
      out(3, 0);
      out(4, std::uint8_t(readCount));
      out(5, std::uint8_t(readCount >> 8));
    } else {
      out(1, std::uint8_t(writeCount >> 8));
      out(2, std::uint8_t(writeCount));
      out(4, std::uint8_t(readCount >> 8));
      out(5, std::uint8_t(readCount));
    }
    out(7, 0x04);
    waitModeStatus();
  }
  void end() {
    out(6, select_);
    out(7, 0x05);
    waitModeStatus();
  }

  // One serial command: its bytes from position 0, then `readCount` answer bytes.
  std::vector<std::uint8_t> spi(const std::vector<std::uint8_t>& bytes, std::uint16_t readCount,
                                std::size_t answerFrom) {
    for (std::size_t i = 0; i < bytes.size(); ++i) put(std::uint16_t(i), bytes[i]);
    transfer(readCount, std::uint16_t(bytes.size()));
    end();
    std::vector<std::uint8_t> answer;
    for (std::size_t i = 0; i < readCount + bytes.size() - answerFrom; ++i) {
      answer.push_back(get(std::uint16_t(answerFrom + i)));
    }
    return answer;
  }
  std::uint8_t chipStatus() { return spi({kReadStatus}, 1, 1)[0]; }
  bool waitChipStatus(std::uint8_t expected, std::chrono::nanoseconds limit = 60s) {
    const auto deadline = clock_.now() + limit;
    // The time is taken before the reading: only a reading made after the limit gives up, so a
    // test thread held up on a loaded host still sees the chip that finished meanwhile.
    for (;;) {
      const bool expired = clock_.now() > deadline;
      if (chipStatus() == expected) return true;
      if (expired) return false;
    }
  }
  static std::vector<std::uint8_t> At(std::uint8_t opcode, std::uint32_t address) {
    return {opcode, std::uint8_t(address >> 16), std::uint8_t(address >> 8), std::uint8_t(address)};
  }
  void programPage(std::uint32_t address, const std::uint8_t* data, bool enable = true) {
    if (enable) {
      spi({kWriteEnable}, 0, 1);
      EXPECT_TRUE(waitChipStatus(0x02));
    }
    std::vector<std::uint8_t> command = At(kPageProgram, address);
    command.insert(command.end(), data, data + 256);
    spi(command, 0, command.size());
    EXPECT_TRUE(waitChipStatus(0x00));
  }
  std::vector<std::uint8_t> readPage(std::uint32_t address) {
    return spi(At(kRead, address), 256, 4);
  }
  void erase(std::vector<std::uint8_t> command) {
    spi({kWriteEnable}, 0, 1);
    EXPECT_TRUE(waitChipStatus(0x02));
    spi(command, 0, command.size());
    EXPECT_TRUE(waitChipStatus(0x00));
  }

  struct Identified {
    const portio::FlashChipRecord* chip = nullptr;
    int pass = 0;
  };
  // Write disable, then the ID reads with a three-byte address (answer at positions 4 and 5),
  // then without one (manufacturer at position 1, device at position 3).
  Identified identify() {
    spi({kWriteDisable}, 0, 1);
    for (int pass = 1; pass <= 2; ++pass) {
      for (std::uint8_t opcode : {0x90, 0xAB, 0x15, 0x9F}) {
        const std::vector<std::uint8_t> answer =
            pass == 1 ? spi({opcode, 0, 0, 0}, 5, 4) : spi({opcode}, 4, 1);
        const auto* chip = pass == 1 ? portio::FindFlashChip(answer[0], answer[1])
                                     : portio::FindFlashChip(answer[0], answer[2]);
        if (chip) return {chip, pass};
      }
    }
    return {};
  }

 private:
  platform::PortIo& ports_;
  const platform::Clock& clock_;
  std::uint16_t base_;
  std::uint8_t select_;
  bool modeA_ = true;
  std::uint8_t modeStatus_ = 0;
};

std::array<std::uint8_t, 12> Inquiry() {
  return {0x12, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0};
}

class SerialFlashWindowTest : public ::testing::Test {
 protected:
  std::unique_ptr<SimulatedMachine> Load(const std::string& driveKeys, double scale = 1000.0) {
    const auto file =
        std::filesystem::path(::testing::TempDir()) /
        ("window-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         std::to_string(files_++) + ".toml");
    std::ofstream(file) << "[machine]\nclock_scale = " << scale
                        << "\n[[drive]]\nroot = 'D:\\'\npower_on_attention = false\n"
                           "ide_base = 0x170\nide_device = 1\n"
                        << driveKeys << "\n";
    return LoadSimulatedMachine(file);
  }
  static WindowHost Host(SimulatedMachine& machine) {
    return WindowHost(machine.portIo(), machine.clock(), 0x170, 0xB0);
  }
  int files_ = 0;
};

std::string Hex(std::uint8_t m, std::uint8_t d) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X %02X", m, d);
  return text;
}

// Every serial part the drives can carry is found by the two passes, in both window modes; the
// parts that answer only the JEDEC read are found by the second pass.
TEST_F(SerialFlashWindowTest, EverySerialChipIsIdentifiedInEitherWindowMode) {
  int row = 0;
  for (const portio::FlashChipRecord& chip : portio::FlashChipTable()) {
    if (chip.interface != portio::kSerialInterface) break;
    if (chip.device == 0xFF) continue;  // indistinguishable from no chip
    const bool modeA = (row++ % 2) == 0;
    SCOPED_TRACE(chip.name);
    auto machine = Load("flash_size = " + std::to_string(chip.size) + "\nflash_chip = \"" +
                        Hex(chip.manufacturer, chip.device) + "\"\nflash_window = \"" +
                        (modeA ? "a" : "b") + "\"");
    WindowHost host = Host(*machine);
    ASSERT_TRUE(host.enterFlashMode());
    ASSERT_TRUE(host.checkMode());
    EXPECT_EQ(host.modeA(), modeA);
    const auto found = host.identify();
    ASSERT_NE(found.chip, nullptr);
    EXPECT_EQ(found.chip, &chip);
    const bool jedecOnly = (chip.manufacturer == 0x01 && chip.device == 0x14) ||
                           (chip.manufacturer == 0x20 && chip.device == 0x13);
    EXPECT_EQ(found.pass, jedecOnly ? 2 : 1);
  }
  EXPECT_EQ(row, 34);
}

TEST_F(SerialFlashWindowTest, EraseProgramAndReadBackOnATwoMegabyteChip) {
  auto machine = Load("");  // 2 MB flash: the chip EF/14
  SimulatedDrive& drive = machine->drive(0);
  const std::vector<std::uint8_t> before = drive.flash();
  WindowHost host = Host(*machine);
  ASSERT_TRUE(host.enterFlashMode());
  ASSERT_TRUE(host.checkMode());
  ASSERT_EQ(host.identify().chip, portio::FindFlashChip(0xEF, 0x14));
  EXPECT_EQ(host.chipStatus(), 0x00);

  // A sector erase clears its 64 KB sector, whatever address inside it names, and no more.
  host.erase(WindowHost::At(kSectorErase, 0x12345));
  std::vector<std::uint8_t> flash = drive.flash();
  for (std::size_t i = 0; i < flash.size(); ++i) {
    const bool inSector = i >= 0x10000 && i < 0x20000;
    if (flash[i] != (inSector ? 0xFF : before[i])) FAIL() << "at " << i;
  }
  // A page program only clears bits: over erased cells it stores the data as is; over written
  // ones it ANDs; it wraps within its page.
  std::vector<std::uint8_t> page(256);
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = std::uint8_t(i * 37 + 5);
  host.programPage(0x10100, page.data());
  EXPECT_EQ(host.readPage(0x10100), page);
  std::vector<std::uint8_t> mask(256, 0xF0);
  host.programPage(0x10100, mask.data());
  std::vector<std::uint8_t> anded = page;
  for (auto& b : anded) b &= 0xF0;
  EXPECT_EQ(host.readPage(0x10100), anded);
  std::vector<std::uint8_t> two{0x11, 0x22};
  host.spi({kWriteEnable}, 0, 1);
  host.spi({kPageProgram, 0x01, 0x02, 0xFF, 0x11, 0x22}, 0, 6);
  ASSERT_TRUE(host.waitChipStatus(0x00));
  EXPECT_EQ(drive.flash()[0x102FF], 0x11);
  EXPECT_EQ(drive.flash()[0x10200], 0x22) << "the second byte wraps to the page start";

  // Without write enable nothing changes, and the status stays idle.
  const std::vector<std::uint8_t> unchanged = drive.flash();
  std::vector<std::uint8_t> zeros(256, 0x00);
  host.programPage(0x11000, zeros.data(), false);
  host.spi(WindowHost::At(kSectorErase, 0), 0, 4);
  host.spi({kChipErase}, 0, 1);
  EXPECT_EQ(host.chipStatus(), 0x00);
  EXPECT_TRUE(drive.flash() == unchanged);

  // A chip erase clears everything; the last page of the chip programs and reads back.
  host.erase({kChipErase});
  EXPECT_EQ(drive.flash(), std::vector<std::uint8_t>(0x200000, 0xFF));
  host.programPage(0x1FFF00, page.data());
  EXPECT_EQ(host.readPage(0x1FFF00), page);
  const std::vector<std::uint8_t> after = drive.flash();
  EXPECT_EQ(std::vector<std::uint8_t>(after.end() - 256, after.end()), page);
}

TEST_F(SerialFlashWindowTest, TheChipIsBusyWhileItProgramsAndIgnoresCommandsMeanwhile) {
  auto machine = Load("flash_size = 131072", 1.0);
  WindowHost host = Host(*machine);
  ASSERT_TRUE(host.enterFlashMode());
  ASSERT_TRUE(host.checkMode());
  host.erase({kChipErase});
  std::vector<std::uint8_t> page(256, 0x5A);
  host.spi({kWriteEnable}, 0, 1);
  std::vector<std::uint8_t> command = WindowHost::At(kPageProgram, 0);
  command.insert(command.end(), page.begin(), page.end());
  host.spi(command, 0, command.size());
  EXPECT_EQ(host.chipStatus(), 0x03) << "busy, with the write-enable latch until it is done";
  host.spi({kWriteEnable}, 0, 1);  // ignored while busy
  ASSERT_TRUE(host.waitChipStatus(0x00, 1s));
  EXPECT_EQ(host.readPage(0), page);
}

TEST_F(SerialFlashWindowTest, FlashModeFaults) {
  // The window never comes up: the drive stays at 0x71, and the leave command brings it back.
  {
    auto machine = Load("flash_window = \"none\"");
    WindowHost host = Host(*machine);
    ASSERT_TRUE(host.enterFlashMode());
    EXPECT_EQ(host.status(), 0x71);
    EXPECT_FALSE(host.checkMode());
    host.leaveFlashMode();
    EXPECT_EQ(host.status() & 0x88, 0x00) << "an ATA device again";
  }
  // A chip with IDs no known part has is found by neither pass.
  {
    auto machine = Load("flash_chip = \"5A 5A\"");
    WindowHost host = Host(*machine);
    ASSERT_TRUE(host.enterFlashMode());
    ASSERT_TRUE(host.checkMode());
    EXPECT_EQ(host.identify().chip, nullptr);
    EXPECT_EQ(host.spi({0x90, 0, 0, 0}, 2, 4), (std::vector<std::uint8_t>{0x5A, 0x5A}));
  }
  // A page that reads back wrong: the cells hold the data, the read through the window does not.
  {
    auto machine = Load("flash_size = 131072\nflash_bad_page = 0x1010");
    WindowHost host = Host(*machine);
    ASSERT_TRUE(host.enterFlashMode());
    ASSERT_TRUE(host.checkMode());
    host.erase({kChipErase});
    std::vector<std::uint8_t> page(256, 0x3C);
    host.programPage(0x1000, page.data());
    host.programPage(0x1100, page.data());
    std::vector<std::uint8_t> wrong = page;
    wrong[0] ^= 0x01;
    EXPECT_EQ(host.readPage(0x1000), wrong);
    EXPECT_EQ(host.readPage(0x1100), page);
    EXPECT_EQ(machine->drive(0).flash()[0x1000], 0x3C);
  }
}

// The SST parts program by auto increment: the first step names the address, later steps only
// carry data, write disable ends the sequence. Their status register opens with 0x50.
TEST_F(SerialFlashWindowTest, AutoIncrementProgrammingAndTheStatusRegisterOfSstParts) {
  struct Case {
    const char* chip;
    std::size_t size;
    std::uint8_t first, next;
    std::size_t unit;
  };
  const Case cases[] = {{"BF 49", 0x20000, 0xAF, 0xAF, 1},
                        {"BF 8D", 0x80000, 0xAD, 0xAF, 1},
                        {"BF 8E", 0x100000, 0xAD, 0xAD, 1},
                        {"BF 41", 0x200000, 0xAD, 0xAD, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    auto machine =
        Load("flash_size = " + std::to_string(c.size) + "\nflash_chip = \"" + c.chip + "\"");
    WindowHost host = Host(*machine);
    ASSERT_TRUE(host.enterFlashMode());
    ASSERT_TRUE(host.checkMode());
    // Protection set through 0x50 (no write enable needed) blocks the erase ...
    host.spi({0x50}, 0, 1);
    host.spi({0x01, 0x1C}, 0, 2);
    ASSERT_TRUE(host.waitChipStatus(0x1C));
    const std::vector<std::uint8_t> before = machine->drive(0).flash();
    host.spi({kWriteEnable}, 0, 1);
    host.spi({0x60}, 0, 1);
    EXPECT_EQ(host.chipStatus(), 0x1E) << "refused at once: not busy, the latch still set";
    EXPECT_TRUE(machine->drive(0).flash() == before);
    // ... and cleared again it lets the chip erase.
    host.spi({kWriteEnable}, 0, 1);
    host.spi({0x01, 0x00}, 0, 2);
    ASSERT_TRUE(host.waitChipStatus(0x00));
    host.erase({0x60});

    std::vector<std::uint8_t> page(256);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = std::uint8_t(i ^ 0xA5);
    const std::uint32_t at = 0x1200;
    host.spi({kWriteEnable}, 0, 1);
    ASSERT_TRUE(host.waitChipStatus(0x02));
    std::vector<std::uint8_t> first = WindowHost::At(c.first, at);
    first.insert(first.end(), page.begin(), page.begin() + std::ptrdiff_t(c.unit));
    host.spi(first, 0, first.size());
    for (std::size_t i = c.unit; i < page.size(); i += c.unit) {
      std::vector<std::uint8_t> step{c.next};
      step.insert(step.end(), page.begin() + std::ptrdiff_t(i),
                  page.begin() + std::ptrdiff_t(i + c.unit));
      host.spi(step, 0, step.size());
    }
    EXPECT_EQ(host.chipStatus() & 0x42, 0x42) << "in the sequence, latch set";
    host.spi({kWriteDisable}, 0, 1);
    ASSERT_TRUE(host.waitChipStatus(0x00));
    EXPECT_EQ(host.readPage(at), page);
    // A step without a running sequence programs nothing.
    host.spi({kWriteEnable}, 0, 1);
    std::vector<std::uint8_t> stray(1 + c.unit, 0x00);
    stray[0] = c.next;
    host.spi(stray, 0, stray.size());
    EXPECT_EQ(host.readPage(at), page);
  }
}

// A whole firmware written through the window is what the drive runs after flash mode, seen
// through pass-through and through the task file.
TEST_F(SerialFlashWindowTest, ADriveProgrammedThroughTheWindowReportsItsNewRevision) {
  auto machine = Load("flash_size = 131072\nflash_window = \"b\"");
  FirmwareSpec spec;
  spec.size = 131072;
  spec.identity = {"DVDRW", "18X18X12X", "ZB99", ""};
  spec.seed = 7;
  const std::vector<std::uint8_t> image = BuildFirmware(spec);
  auto opened = machine->opticalDrives().open("D:\\");
  ASSERT_TRUE(opened.handle);

  WindowHost host = Host(*machine);
  ASSERT_TRUE(host.enterFlashMode());
  ASSERT_TRUE(host.checkMode());
  EXPECT_FALSE(host.modeA());
  ASSERT_EQ(host.identify().chip, portio::FindFlashChip(0x9D, 0x7C));
  host.erase({kChipErase});
  for (std::uint32_t at = 0; at < image.size(); at += 256) {
    host.programPage(at, image.data() + at);
    ASSERT_EQ(host.readPage(at),
              std::vector<std::uint8_t>(image.begin() + at, image.begin() + at + 256))
        << at;
  }
  host.leaveFlashMode();
  EXPECT_EQ(machine->drive(0).flash(), image);

  platform::ScsiCommand command;
  const auto cdb = Inquiry();
  std::copy(cdb.begin(), cdb.end(), command.cdb.begin());
  command.cdbLength = 6;
  command.direction = platform::DataDirection::In;
  std::vector<std::uint8_t> data(36);
  command.data = data;
  command.timeoutSeconds = 5;
  // The restart reports itself first.
  for (int i = 0; i < 3 && !opened.handle->execute(command).statusGood(); ++i) {
  }
  ASSERT_TRUE(opened.handle->execute(command).statusGood());
  EXPECT_EQ(std::string(data.begin() + 32, data.begin() + 36), "ZB99");
  EXPECT_EQ(machine->drive(0).identity().revision, "ZB99");
}

TEST_F(SerialFlashWindowTest, MachineFileRejectsAChipOfAnotherSize) {
  for (const std::string keys :
       {"flash_chip = \"EF 14\"\nflash_size = 131072", "flash_chip = \"EF\"",
        "flash_window = \"c\"", "flash_size = 131072\nflash_bad_page = 0x20000"}) {
    SCOPED_TRACE(keys);
    EXPECT_THROW(Load(keys), MachineFileError);
  }
}

}  // namespace
}  // namespace zelkor::sim
