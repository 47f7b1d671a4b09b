// The serial-flash programmer against the simulated drive's flash mode: the drive's register
// window and its SPI chip are modelled from the controller's and the chip's side, so these
// tests show that the host's sequences identify, erase, program and verify real parts.
#include "portio/serial_flash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "portio/nt_port.h"
#include "portio/port_access.h"
#include "sim/machine_file.h"
#include "sim/simulated_machine.h"

namespace zelkor::portio {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kBase = 0x170;
constexpr std::uint8_t kSelect = 0xB0;

std::string Hex(std::uint8_t manufacturer, std::uint8_t device) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X %02X", manufacturer, device);
  return text;
}

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return bytes;
}

// One drive on the secondary channel in flash mode, the port object registered, and the
// programmer pointed at the drive's task file.
class SerialFlashTest : public ::testing::Test {
 protected:
  void TearDown() override { SetPortObject(nullptr); }

  // `cells`: the flash content the drive starts with (default: its generated firmware).
  void Start(const std::string& driveKeys, std::optional<std::vector<std::uint8_t>> cells = {},
             double scale = 1000.0) {
    SetPortObject(nullptr);
    flash_.reset();
    port_.reset();
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    const auto file = std::filesystem::path(::testing::TempDir()) /
                      ("serial-flash-" + name + std::to_string(files_++) + ".toml");
    std::ofstream(file) << "[machine]\nclock_scale = " << scale
                        << "\n[[drive]]\nroot = 'D:\\'\npower_on_attention = false\n"
                           "ide_base = 0x170\nide_device = 1\n"
                        << driveKeys << "\n";
    machine_ = sim::LoadSimulatedMachine(file);
    if (cells) {
      const std::span<std::uint8_t> flash = machine_->drive(0).flashCells();
      ASSERT_EQ(flash.size(), cells->size());
      std::copy(cells->begin(), cells->end(), flash.begin());
    }
    port_ = std::make_unique<TNtPort>(machine_->store(), machine_->systemFacts(),
                                      machine_->portLibrary());
    ASSERT_TRUE(port_->Ready());
    SetPortObject(port_.get());
    ASSERT_TRUE(EnterFlashMode());
    flash_ = std::make_unique<SerialFlash>(machine_->clock());
    flash_->SetTaskFile(kBase, kSelect);
  }

  bool EnterFlashMode() {
    platform::PortIo& ports = machine_->portIo();
    ports.outByte(kBase + 6, kSelect);
    for (int attempt = 0; attempt < 30; ++attempt) {
      ports.outByte(kBase + 3, 0x2A);
      ports.outByte(kBase + 7, 0x80);
      machine_->clock().sleepFor(50ms);
      const std::uint8_t status = ports.inByte(kBase + 7);
      if (status == 0x71 || status == 0x72 || status == 0x73) return true;
    }
    return false;
  }

  std::vector<std::uint8_t> Cells() {
    const std::span<std::uint8_t> cells = machine_->drive(0).flashCells();
    return {cells.begin(), cells.end()};
  }

  std::unique_ptr<sim::SimulatedMachine> machine_;
  std::unique_ptr<TNtPort> port_;
  std::unique_ptr<SerialFlash> flash_;
  int files_ = 0;
};

// Every part the progress callback saw, for the test that runs.
std::vector<std::int32_t> g_progress;
void RecordProgress(std::int32_t percent) {
  g_progress.push_back(percent);
}

std::uint8_t FamilyFor(std::uint8_t manufacturer) {
  switch (manufacturer) {
    case 0xBF:
      return 2;
    case 0x1F:
      return 3;
    case 0xEF:
      return 6;
    case 0x01:
      return 7;
    case 0x9D:
      return 8;
    case 0xC2:
      return 9;
    default:
      return 1;
  }
}

// Every serial part the drives can carry is found, in either window mode, with its own row,
// family and size; the parts that answer only the JEDEC read are found without address bytes.
// A pair that occurs twice in the table gets its later row.
TEST_F(SerialFlashTest, IdentifiesEverySerialPartInEitherWindowMode) {
  std::vector<const FlashChipRecord*> rows;
  for (const FlashChipRecord& chip : FlashChipTable()) {
    if (chip.interface == kSerialInterface && chip.device != 0xFF) rows.push_back(&chip);
  }
  ASSERT_EQ(rows.size(), 34u);
  rows.push_back(FindFlashChip(0x7F, 0xAF));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FlashChipRecord& chip = *rows[i];
    SCOPED_TRACE(chip.name);
    const bool modeA = i % 2 == 0;
    Start("flash_size = " + std::to_string(chip.size) + "\nflash_chip = \"" +
          Hex(chip.manufacturer, chip.device) + "\"\nflash_window = \"" + (modeA ? "a" : "b") +
          "\"");
    ASSERT_TRUE(flash_->CheckFlashType());
    EXPECT_EQ(flash_->mode(), modeA ? WindowMode::A : WindowMode::B);
    ASSERT_TRUE(flash_->chip());
    EXPECT_STREQ(flash_->chip()->name, chip.name);
    EXPECT_EQ(flash_->family(), FamilyFor(chip.manufacturer));
    EXPECT_EQ(flash_->flashSize(), chip.size);
  }
}

TEST_F(SerialFlashTest, TypeCheckFailsWithoutAWindowOrAKnownChip) {
  Start("flash_window = \"none\"");
  EXPECT_FALSE(flash_->CheckFlashType());
  EXPECT_EQ(flash_->mode(), WindowMode::None);
  EXPECT_FALSE(flash_->chip());

  Start("flash_chip = \"5A 5A\"");
  EXPECT_FALSE(flash_->CheckFlashType());
  EXPECT_EQ(flash_->mode(), WindowMode::A);
  EXPECT_FALSE(flash_->chip());
}

struct UpdateCase {
  const char* chip;
  std::uint32_t size;
  const char* window;
  std::uint32_t imageSize;
};

void PrintTo(const UpdateCase& c, std::ostream* os) {
  *os << c.chip << " mode " << c.window << ", image " << c.imageSize;
}

class SerialFlashUpdate : public SerialFlashTest,
                          public ::testing::WithParamInterface<UpdateCase> {};

// Erase and program per family: afterwards the cells hold the image's whole pages and every
// other cell is erased (the drive starts with all cells 0x00, so an erase that left some out
// shows). A partial last page is not written. The progress runs 0, then per page.
TEST_P(SerialFlashUpdate, LeavesTheImageInTheCellsAndEverythingElseErased) {
  const UpdateCase& c = GetParam();
  Start("flash_size = " + std::to_string(c.size) + "\nflash_chip = \"" + c.chip +
            "\"\nflash_window = \"" + c.window + "\"",
        std::vector<std::uint8_t>(c.size, 0x00));
  ASSERT_TRUE(flash_->CheckFlashType());
  const std::vector<std::uint8_t> image = Pattern(c.imageSize, c.size ^ c.imageSize);
  flash_->SetImage(image.data(), c.imageSize);
  g_progress.clear();
  flash_->SetProgressCallback(RecordProgress);
  std::int32_t result = 0;
  ASSERT_TRUE(flash_->UpdateFlash(result));
  EXPECT_EQ(result, 0);

  const std::uint32_t written = c.imageSize / 256 * 256;
  EXPECT_EQ(flash_->bytesDone(), written);
  const std::vector<std::uint8_t> cells = Cells();
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + written, cells.begin()));
  const auto firstNotErased =
      std::find_if(cells.begin() + written, cells.end(), [](std::uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(firstNotErased, cells.end()) << "at " << (firstNotErased - cells.begin());

  ASSERT_EQ(g_progress.size(), written / 256 + 1);
  EXPECT_EQ(g_progress.front(), 0);
  EXPECT_TRUE(std::is_sorted(g_progress.begin(), g_progress.end()));
  EXPECT_EQ(g_progress.back(), std::int32_t(std::uint64_t(written) * 100 / c.imageSize));
}

INSTANTIATE_TEST_SUITE_P(
    Families, SerialFlashUpdate,
    ::testing::Values(
        // family 1: 4 KB sectors one by one; a part found by the JEDEC read
        UpdateCase{"6A BF", 0x40000, "b", 0x4000 + 100}, UpdateCase{"20 13", 0x80000, "a", 0x2000},
        // family 2: byte auto increment; BF/8D with its own byte opcode and fast read; BF/8E
        // with 0xAD; the 2 MB part by words, sector by sector
        UpdateCase{"BF 49", 0x20000, "a", 0x20000}, UpdateCase{"BF 8D", 0x80000, "b", 0x2000},
        UpdateCase{"BF 8E", 0x100000, "a", 0x2000}, UpdateCase{"BF 41", 0x200000, "b", 0x3000},
        // family 6: chip erase; the 2 MB part by its sector list
        UpdateCase{"EF 31", 0x40000, "a", 0x2000}, UpdateCase{"EF 14", 0x200000, "b", 0x2000},
        // family 7 (2 MB, sector by sector), family 8, family 9 by chip and by sectors
        UpdateCase{"01 14", 0x200000, "a", 0x2000}, UpdateCase{"9D 7C", 0x20000, "b", 0x20000},
        UpdateCase{"C2 11", 0x40000, "a", 0x2000}, UpdateCase{"C2 14", 0x200000, "b", 0x2000}),
    [](const auto& info) {
      std::string name = std::string(info.param.chip) + "_" + info.param.window;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

struct SkipCase {
  const char* chip;
  std::uint32_t size;
  std::uint32_t start, length;
  std::uint32_t imageSize;
};

void PrintTo(const SkipCase& c, std::ostream* os) {
  *os << c.chip << ", skip " << c.start << "/" << c.length << ", image " << c.imageSize;
}

class SerialFlashSkipArea : public SerialFlashTest,
                            public ::testing::WithParamInterface<SkipCase> {};

// The skip area keeps the drive's own bytes: read back before the erase, written back with the
// image. The caller's image is never changed.
TEST_P(SerialFlashSkipArea, KeepsTheDrivesOwnBytesThere) {
  const SkipCase& c = GetParam();
  const std::vector<std::uint8_t> original = Pattern(c.size, 7);
  Start("flash_size = " + std::to_string(c.size) + "\nflash_chip = \"" + c.chip + "\"", original);
  ASSERT_TRUE(flash_->CheckFlashType());
  const std::vector<std::uint8_t> image = Pattern(c.imageSize, 11);
  const std::vector<std::uint8_t> given = image;
  flash_->SetImage(image.data(), c.imageSize);
  flash_->SetSkipArea(c.start, c.length);
  std::int32_t result = 0;
  ASSERT_TRUE(flash_->UpdateFlash(result));
  EXPECT_EQ(image, given);

  std::vector<std::uint8_t> expected = image;
  std::copy_n(original.begin() + c.start, c.length, expected.begin() + c.start);
  expected.resize(c.size, 0xFF);
  const std::vector<std::uint8_t> cells = Cells();
  const auto [differs, _] = std::mismatch(cells.begin(), cells.end(), expected.begin());
  EXPECT_EQ(differs, cells.end()) << "at " << (differs - cells.begin());
}

INSTANTIATE_TEST_SUITE_P(
    Families, SerialFlashSkipArea,
    ::testing::Values(
        // family 2 reads back by fast read, whose data start one position later
        SkipCase{"BF 49", 0x20000, 0x2000, 0x2000, 0x20000},
        // family 7: sector by sector, the kept sector left unerased
        SkipCase{"01 14", 0x200000, 0x10000, 0x10000, 0x30000},
        // a kept range larger than the 64 KB read-back buffer starts with
        SkipCase{"EF 52", 0x80000, 0x10000, 0x20000, 0x40000}),
    [](const auto& info) {
      std::string name = info.param.chip;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// On 4 KB sectors a skip area of 0x2000/0x2000 leaves the sectors at 0x2000 and 0x3000 alone
// and erases the one at 0x4000. With an image that ends before the area, only the erase
// decides what the cells hold there.
TEST_F(SerialFlashTest, TheSectorBySectorEraseLeavesTheSkipAreaUnerased) {
  const std::vector<std::uint8_t> original = Pattern(0x40000, 3);
  Start("flash_size = 262144\nflash_chip = \"6A BF\"", original);
  ASSERT_TRUE(flash_->CheckFlashType());
  const std::vector<std::uint8_t> image = Pattern(0x1000, 5);
  flash_->SetImage(image.data(), 0x1000);
  flash_->SetSkipArea(0x2000, 0x2000);
  std::int32_t result = 0;
  ASSERT_TRUE(flash_->UpdateFlash(result));
  const std::vector<std::uint8_t> cells = Cells();
  auto all = [&](std::size_t from, std::size_t to, auto&& expected) {
    for (std::size_t i = from; i < to; ++i) {
      if (cells[i] != expected(i)) return ::testing::AssertionFailure() << "at " << i;
    }
    return ::testing::AssertionSuccess();
  };
  EXPECT_TRUE(all(0, 0x1000, [&](std::size_t i) { return image[i]; }));
  EXPECT_TRUE(all(0x1000, 0x2000, [](std::size_t) { return 0xFF; }));
  EXPECT_TRUE(all(0x2000, 0x4000, [&](std::size_t i) { return original[i]; }));
  EXPECT_TRUE(all(0x4000, 0x40000, [](std::size_t) { return 0xFF; }));
}

TEST_F(SerialFlashTest, APageThatReadsBackWrongFailsTheUpdateAtOnce) {
  Start("flash_size = 131072\nflash_chip = \"9D 7C\"\nflash_bad_page = 0x1010");
  ASSERT_TRUE(flash_->CheckFlashType());
  const std::vector<std::uint8_t> image = Pattern(0x4000, 1);
  flash_->SetImage(image.data(), 0x4000);
  g_progress.clear();
  flash_->SetProgressCallback(RecordProgress);
  std::int32_t result = 0;
  EXPECT_FALSE(flash_->UpdateFlash(result));
  EXPECT_EQ(result, kFlashVerifyFailed);
  EXPECT_EQ(flash_->bytesDone(), 0x1000u) << "the pages before the bad one";
  EXPECT_EQ(g_progress.back(), 25);
  const std::vector<std::uint8_t> cells = Cells();
  EXPECT_EQ(cells[0x1100], 0xFF) << "nothing written after the bad page";
}

// An erase the chip's family has no way to do, or no identified chip at all, fails with 5
// before any cell changes.
TEST_F(SerialFlashTest, AnUpdateWithoutAnEraseFailsWithEraseFailed) {
  for (const bool identified : {true, false}) {
    SCOPED_TRACE(identified ? "family 3" : "no chip");
    Start("flash_size = 262144\nflash_chip = \"1F 63\"");
    const std::vector<std::uint8_t> before = Cells();
    if (identified) {
      ASSERT_TRUE(flash_->CheckFlashType());
      EXPECT_EQ(flash_->family(), 3);
    }
    const std::vector<std::uint8_t> image(0x1000, 0x00);
    flash_->SetImage(image.data(), 0x1000);
    std::int32_t result = 0;
    EXPECT_FALSE(flash_->UpdateFlash(result));
    EXPECT_EQ(result, kFlashEraseFailed);
    EXPECT_TRUE(Cells() == before);
  }
}

// A parallel part is only ever identified: nothing is erased, the pages go straight in.
TEST_F(SerialFlashTest, APartOfAnotherInterfaceIsNotErased) {
  std::vector<std::uint8_t> cells(0x10000, 0xFF);
  std::fill(cells.begin() + 0x8000, cells.end(), 0x00);
  Start("flash_size = 65536\nflash_chip = \"C2 38\"", cells);
  ASSERT_TRUE(flash_->CheckFlashType());
  ASSERT_NE(flash_->chip()->interface, kSerialInterface);
  const std::vector<std::uint8_t> image = Pattern(0x1000, 9);
  flash_->SetImage(image.data(), 0x1000);
  std::int32_t result = 0;
  EXPECT_TRUE(flash_->UpdateFlash(result));
  const std::vector<std::uint8_t> after = Cells();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), after.begin()));
  EXPECT_TRUE(std::all_of(after.begin() + 0x8000, after.end(), [](auto b) { return b == 0; }));
}

// A chip that never reaches the status a step waits for ends the update after the overall
// limit: inside the erase with 5 (a part left write-protected, whose family does not clear the
// protection), inside the programming with 6 (the drive stops answering after the erase).
sim::SimulatedMachine* g_machine = nullptr;
void DriveStopsAnswering(std::int32_t percent) {
  if (percent == 0) {
    g_machine->portIo().outByte(kBase + 6, kSelect);
    g_machine->portIo().outByte(kBase + 7, 0x81);  // out of flash mode
  }
}

TEST_F(SerialFlashTest, AChipThatNeverGetsReadyEndsTheUpdateAfterTheLimit) {
  const std::vector<std::uint8_t> image = Pattern(0x1000, 2);
  {
    Start("flash_size = 2097152\nflash_chip = \"01 14\"");
    ASSERT_TRUE(flash_->CheckFlashType());
    const std::uint8_t writeEnable = 0x06, protectAll[] = {0x01, 0x1C};
    flash_->WriteWindowByte(0, writeEnable);
    flash_->RunSpiTransfer(0, 1);
    flash_->EndSpiTransfer();
    flash_->WriteWindowByte(0, protectAll[0]);
    flash_->WriteWindowByte(1, protectAll[1]);
    flash_->RunSpiTransfer(0, 2);
    flash_->EndSpiTransfer();
    const std::vector<std::uint8_t> before = Cells();
    flash_->SetImage(image.data(), 0x1000);
    const auto start = machine_->clock().now();
    std::int32_t result = 0;
    EXPECT_FALSE(flash_->UpdateFlash(result));
    EXPECT_EQ(result, kFlashEraseFailed);
    const auto took = machine_->clock().now() - start;
    EXPECT_GE(took, 120s);
    // Far below a limit per sector or page (thousands of seconds), with room for a loaded host
    // whose every poll costs a lot of fast machine time.
    EXPECT_LT(took, 400s) << "one limit for the whole erase, not one per sector";
    EXPECT_TRUE(Cells() == before);
  }
  {
    Start("flash_size = 131072\nflash_chip = \"9D 7C\"");
    ASSERT_TRUE(flash_->CheckFlashType());
    flash_->SetImage(image.data(), 0x1000);
    g_machine = machine_.get();
    flash_->SetProgressCallback(DriveStopsAnswering);
    const auto start = machine_->clock().now();
    std::int32_t result = 0;
    EXPECT_FALSE(flash_->UpdateFlash(result));
    EXPECT_EQ(result, kFlashVerifyFailed);
    EXPECT_EQ(flash_->bytesDone(), 0u);
    const auto took = machine_->clock().now() - start;
    EXPECT_GE(took, 120s);
    EXPECT_LT(took, 400s);
    g_machine = nullptr;
  }
}

}  // namespace
}  // namespace zelkor::portio
