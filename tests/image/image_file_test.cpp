/*
 * Tests how a firmware file is loaded into image 1 of the stamped example area, how an image is
 * scanned for its revision record, and how the constraint tables are reset. The fixture gives each
 * test a folder of its own under the system temp folder and removes it afterwards. `Firmware` and
 * `Place` build the bytes under test: a sample firmware of a chosen size, or hand-made records at
 * chosen offsets. Each case builds a fresh `ExampleArea`, so no case sees another's edits.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "area_fixture.h"
#include "image/image_file.h"
#include "sample_firmware.h"

namespace zelkor::image {
namespace {

namespace fs = std::filesystem;
using testing::ExampleArea;

class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and the test's name go into the folder name, so two tests, or two runs with
    // different seeds, each get their own folder.
    dir_ = fs::temp_directory_path() /
           ("zelkor-image-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  fs::path dir_;
};

// A sample firmware of `size` bytes whose record carries revision QZ7A, with the given trailer
// text when there is one.
std::vector<std::uint8_t> Firmware(std::size_t size, std::optional<std::string> trailer = {}) {
  samplefw::SampleFirmwareRecipe recipe;
  recipe.size = size;
  recipe.revision = "QZ7A";
  recipe.trailer = std::move(trailer);
  return samplefw::MakeSampleFirmware(recipe);
}

TEST_F(ImageFileTest, SizeRuleAndTrailer) {
  constexpr std::size_t KiB = 1024;
  const struct {
    const char* what;
    std::size_t size;
    bool trailer;
    // The expected `bytesRead`; refused files also leave image 1's first byte and revision as
    // stamped.
    std::optional<std::size_t> read;  // nothing: refused
  } cases[] = {
      {"2 MiB", 2097152, false, 2097152},
      {"2 MiB and a byte", 2097153, false, 2097152},
      {"128 KiB", 128 * KiB, false, 128 * KiB},
      {"320 KiB and a short tail", 320 * KiB + 1023, false, 320 * KiB},
      {"300 KiB", 300 * KiB, false, std::nullopt},
      {"300 KiB with trailer", 300 * KiB, true, 300 * KiB},
      {"the whole area with trailer", kImageAreaSize, true, kImageAreaSize},
      {"more than the area with trailer", kImageAreaSize + 1, true, std::nullopt},
      {"4 KiB short of 4 MiB without trailer", kImageAreaSize - 4 * KiB, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExampleArea example;
    const StampedArea& area = example.area();
    // Byte 2097152 is the first one past 2 MiB, so it shows whether a load wrote further than the
    // cases that are cut to 2 MiB should.
    area.imageArea()[2097152] = 0xAA;  // just past 2 MiB: must stay unless read
    // A stamped image 1 that did not start at the area's start: the file lands at the start,
    // so image 1 must point there.
    area.setText(ImageStartField(1), "0000004096");
    const fs::path path =
        write("fw.bin", Firmware(c.size, c.trailer ? std::optional<std::string>("ZELKOR-TRAILER01")
                                                   : std::nullopt));
    OptionSettings settings;
    std::ostringstream diagnostics;
    // The cases show the size rule: 2 MiB and a byte is cut to 2 MiB, 320 KiB plus 1023 bytes is
    // cut to 320 KiB, and 300 KiB is refused without the trailer but read whole with it. With the
    // trailer the whole area is read, but one byte more is refused.
    const ImageFileResult result = LoadImageFile(path, area, settings, &diagnostics);

    // The count and the flag are set even when the file is refused for its size.
    EXPECT_EQ(settings.ImageCount, 1);
    EXPECT_TRUE(settings.ExternalImageLoaded);
    if (!c.read) {
      EXPECT_EQ(result.status, ImageFileStatus::WrongSize);
      // The diagnostic goes to the stream with exactly one newline added.
      EXPECT_EQ(diagnostics.str(), result.diagnostic + "\n");
      EXPECT_NE(result.diagnostic.find("fw.bin"), std::string::npos);
      EXPECT_EQ(area.imageArea()[0], 0) << "nothing is read from a refused file";
      EXPECT_EQ(area.text(ImageRevisionField(1)), "DU34");
      continue;
    }
    ASSERT_TRUE(result) << result.diagnostic;
    EXPECT_TRUE(diagnostics.str().empty());
    EXPECT_EQ(result.bytesRead, *c.read);
    char size[16];
    // Ten digits with leading zeros, as the size field holds them: 131072 becomes "0000131072".
    std::snprintf(size, sizeof size, "%010zu", *c.read);
    EXPECT_EQ(area.text(ImageSizeField(1)), size);
    // The start was stamped as 4096 above, so this proves the load resets it to zero.
    EXPECT_EQ(area.text(ImageStartField(1)), "0000000000");
    EXPECT_EQ(area.imageArea()[0], 0x02);  // the image's first byte
    if (*c.read <= 2097152) {
      EXPECT_EQ(area.imageArea()[2097152], 0xAA);
    }
    EXPECT_TRUE(result.revisionFound);
    EXPECT_EQ(area.text(ImageRevisionField(1)), "QZ7A");
    // A successful load turns every row of every constraint table into a placeholder.
    for (int t = 0; t < kConstraintTables; ++t) {
      for (int k = 0; k < kRowsPerTable; ++k) EXPECT_TRUE(area.row(t, k).isPlaceholder());
    }
  }
}

TEST_F(ImageFileTest, MissingFileCannotBeOpened) {
  ExampleArea example;
  OptionSettings settings;
  std::ostringstream diagnostics;
  const ImageFileResult result =
      LoadImageFile(dir_ / "absent.bin", example.area(), settings, &diagnostics);
  EXPECT_EQ(result.status, ImageFileStatus::CannotOpen);
  EXPECT_NE(diagnostics.str().find("absent.bin"), std::string::npos);
  // Unlike a refused size, a file that cannot be opened leaves the image count at zero.
  EXPECT_EQ(settings.ImageCount, 0);
}

TEST_F(ImageFileTest, ImageWithoutRecordKeepsTheStampedRevision) {
  ExampleArea example;
  OptionSettings settings;
  const ImageFileResult result = LoadImageFile(
      write("zero.bin", std::vector<std::uint8_t>(128 * 1024)), example.area(), settings, nullptr);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result.revisionFound);
  EXPECT_EQ(example.area().text(ImageRevisionField(1)), "DU34");
}

// An identification record: pattern A (standard INQUIRY) or pattern B.
struct Record {
  // The defaults make a pattern A record that the scan accepts, with revision QZ7A.
  enum class Kind { A, B } kind = Kind::A;
  std::string vendor = "DVDRW   ";
  std::string product = "18X18X12X       ";
  std::string revision = "QZ7A";
  std::uint8_t format = 0x32;
  std::uint8_t length = 0x1F;
};

// Writes 36 bytes from `at`: 32 bytes of header, then the 4 revision bytes at offsets 32 to 35.
// The image must have room for all of them.
void Place(std::vector<std::uint8_t>& image, std::size_t at, const Record& r) {
  std::vector<std::uint8_t> bytes;
  if (r.kind == Record::Kind::A) {
    // Eight header bytes, then the 8-byte vendor and the 16-byte product, which together reach
    // offset 32.
    bytes = {0x05, 0x80, 0x00, r.format, r.length, 0, 0, 0};
    bytes.insert(bytes.end(), r.vendor.begin(), r.vendor.end());
    bytes.insert(bytes.end(), r.product.begin(), r.product.end());
  } else {
    // Pattern B pads five fixed bytes with blanks up to offset 32 and uses only the record's
    // revision; vendor, product, format and length are ignored.
    bytes = {0x00, 0x80, 0x00, 0x32, 0x33};
    bytes.resize(32, 0x20);
  }
  bytes.insert(bytes.end(), r.revision.begin(), r.revision.end());
  std::copy(bytes.begin(), bytes.end(), image.begin() + std::ptrdiff_t(at));
}

TEST(ScanImageForRevision, PatternsAndSkipRules) {
  using Kind = Record::Kind;
  const struct {
    const char* what;
    std::vector<Record> records;  // placed at 100, 300, ...
    std::optional<std::string> found;
    std::optional<std::string> written;
  } cases[] = {
      {"standard INQUIRY", {{}}, "QZ7A", "QZ7A"},
      {"other header bytes", {{.format = 0x21, .length = 0x8B}}, "QZ7A", "QZ7A"},
      {"pattern B", {{.kind = Kind::B, .revision = "B1XZ"}}, "B1XZ", "B1XZ"},
      {"revision starting with 0 is skipped", {{.revision = "0A3Z"}, {}}, "QZ7A", "QZ7A"},
      {"BOOT record is skipped",
       {{.vendor = "        ", .product = "BOOT            ", .revision = "BT1X"}},
       std::nullopt,
       "BT1X"},
      {"BOOT is read product first",
       {{.vendor = "BOOT    ", .product = std::string(16, ' ')}},
       std::nullopt,
       "QZ7A"},
      {"numeric tail is skipped",
       {{.revision = "A123"}, {.revision = "B456"}},
       std::nullopt,
       "B456"},
      {"signed numeric tail is skipped", {{.revision = "A-12"}}, std::nullopt, "A-12"},
      {"tail with a letter is not numeric", {{.revision = "A12B"}}, "A12B", "A12B"},
      {"tail with a blank is not numeric", {{.revision = "A 12"}}, "A 12", "A 12"},
      {"skipped hit, then pattern B", {{.revision = "0XYZ"}, {.kind = Kind::B}}, "QZ7A", "QZ7A"},
      {"nothing", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The filler is 0xFF, so the only records in the buffer are the ones placed.
    std::vector<std::uint8_t> image(4096, 0xFF);
    std::size_t at = 100;
    for (const Record& record : c.records) {
      Place(image, at, record);
      at += 200;
    }
    // `found` is the first accepted revision. `written()` is that revision, or the last skipped
    // hit when none was accepted: A123 then B456 gives B456. It is empty only when no record
    // matched at all.
    const RevisionScan scan = ScanImageForRevision(image);
    auto text = [](const std::optional<std::array<char, 4>>& r) -> std::optional<std::string> {
      if (!r) return std::nullopt;
      return std::string(r->begin(), r->end());
    };
    EXPECT_EQ(text(scan.found), c.found);
    EXPECT_EQ(text(scan.written()), c.written);
  }
}

TEST(ScanImageForRevision, NeverReadsPastTheLoadedBytes) {
  // The record's header lies inside the loaded bytes, its revision just beyond.
  std::vector<std::uint8_t> image(4096, 0xFF);
  Place(image, 1000, {});
  const std::span<const std::uint8_t> all(image);
  // The record at 1000 ends its revision at byte 1036. Cutting at 1035 loses the revision's last
  // byte, and cutting at 1010 loses it inside the vendor, so neither finds it.
  EXPECT_TRUE(ScanImageForRevision(all.first(1036)).found);
  EXPECT_FALSE(ScanImageForRevision(all.first(1035)).found);
  EXPECT_FALSE(ScanImageForRevision(all.first(1010)).found);
  // Through the area: a record at the very end of the image area and a length beyond it.
  ExampleArea example;
  std::vector<std::uint8_t> tail(40, 0);
  Place(tail, 0, {});
  // Only the record's first 20 bytes are copied to the end of the area, so its revision would lie
  // past the area. The length asked for is also beyond the area.
  std::copy(tail.begin(), tail.begin() + 20, example.area().imageArea().end() - 20);
  EXPECT_FALSE(FindRevisionInImage(example.area(), kImageAreaSize + 100));
  EXPECT_EQ(example.area().text(ImageRevisionField(1)), "DU34");
}

TEST(FindRevisionInImage, WritesOnlyTheFirstFourBytesOfImageOne) {
  ExampleArea example;
  const StampedArea& area = example.area();
  // The revision field holds seven characters.
  area.setText(ImageRevisionField(1), "OLD4567");
  std::vector<std::uint8_t> image(2048, 0);
  Place(image, 10, {.revision = "A123"});  // skipped, but written
  std::copy(image.begin(), image.end(), area.imageArea().begin());
  EXPECT_FALSE(FindRevisionInImage(area, image.size()));
  // Only the first four characters are replaced, even though the hit is skipped and the call
  // returns false. Image 2's field keeps its blanks.
  EXPECT_EQ(area.text(ImageRevisionField(1)), "A123567");
  EXPECT_EQ(area.text(ImageRevisionField(2)), "N/A    ");
}

TEST(ResetConstraintTables, EveryRowBecomesAPlaceholder) {
  ExampleArea example;
  const StampedArea& area = example.area();
  area.setRow(3, 6, {"", "", "", ""});
  ResetConstraintTables(area);
  EXPECT_EQ(area.row(0, 0), (ConstraintRow{"#FLSH00", "#", "#", "#"}));
  EXPECT_EQ(area.row(0, 1), (ConstraintRow{"#FLSH01", "#", "#", "#"}));
  EXPECT_EQ(area.row(3, 6), (ConstraintRow{"#FLSH36", "#", "#", "#"}));
  // Rows (0,0), (0,1) and (3,6) are named after their table and row. Row (0,2) ends as #FLSH13,
  // not #FLSH02.
  EXPECT_EQ(area.row(0, 2), (ConstraintRow{"#FLSH13", "#", "#", "#"}));  // kept as it was
}

}  // namespace
}  // namespace zelkor::image
