/*
 * Tests how image slots are read from the stamped example area's fields. Covered are where an
 * image lies and what its revision is, when an area is refused as invalid, and the text shown for
 * a stamp problem in each language. Each test starts from a fresh `ExampleArea` and edits it,
 * either through `setText` or by poking raw bytes, before reading it back.
 */
#include <gtest/gtest.h>

#include <string>

#include "area_fixture.h"
#include "image/image_location.h"
#include "tests/support/code_page.h"

namespace zelkor::image {
namespace {

using testing::ExampleArea;

// Runs `DecodeOptions` on fresh settings, so the option digits poked into the area are what
// `ValidateStampedArea` receives.
OptionSettings Decoded(const StampedArea& area) {
  OptionSettings settings;
  DecodeOptions(area, settings);
  return settings;
}

TEST(ImageLocation, FollowsTheStartSizeKeyAndRevisionOfEachImage) {
  ExampleArea example;
  const StampedArea& area = example.area();
  const ImageSlot first = ImageLocation(area, 1);
  EXPECT_EQ(first.data, area.imageBase());
  EXPECT_EQ(first.start, 0u);
  EXPECT_EQ(first.length, 2097152u);
  EXPECT_EQ(first.keyBlock, area.keyArea().data());
  EXPECT_EQ(first.newRevision, "DU34");

  // Image 3 is placed at 2 MiB with a size of 128 KiB. Its data pointer is the image base plus
  // that start, and its key block lies 2048 bytes into the key area.
  area.setText(ImageStartField(3), "0002097152");
  area.setText(ImageSizeField(3), "0000131072");
  area.setText(ImageRevisionField(3), "XY12");
  const ImageSlot third = ImageLocation(area, 3);
  EXPECT_EQ(third.data, area.imageBase() + 2097152);
  EXPECT_EQ(third.length, 131072u);
  EXPECT_EQ(third.keyBlock, area.keyArea().data() + 2048);
  EXPECT_EQ(third.newRevision, "XY12");
}

TEST(ImageLocation, RefusesImagesOutsideTheArea) {
  ExampleArea example;
  example.area().setText(ImageStartField(1), "0003000000");
  // A start of 3000000 with the stamped 2 MiB size runs past the area. There is no image 5, so
  // asking for it throws too.
  EXPECT_THROW(ImageLocation(example.area(), 1), std::out_of_range);
  EXPECT_THROW(ImageLocation(example.area(), 5), std::out_of_range);
  example.area().setText(ImageSizeField(2), "12x");
  // A size that is not a number throws a conversion error, not a range error.
  EXPECT_THROW(ImageLocation(example.area(), 2), ConversionError);
}

TEST(NewRevision, ShortAndLongForms) {
  ExampleArea example;
  const StampedArea& area = example.area();
  EXPECT_EQ(NewRevision(area, 1, false), "DU34");
  // The short form is always four characters and keeps the trailing blank. The long form drops
  // trailing blanks.
  EXPECT_EQ(NewRevision(area, 2, false), "N/A ");
  EXPECT_EQ(NewRevision(area, 2, true), "N/A");

  area.setText(ImageRevisionField(1), "DU34567");
  EXPECT_EQ(NewRevision(area, 1, false), "DU34");
  EXPECT_EQ(NewRevision(area, 1, true), "DU34567");

  // A value that fills all 8 bytes is cut at 7, and the cut stays written.
  example.poke(ImageRevisionField(1).offset, "ABCDEFGH");
  EXPECT_EQ(NewRevision(area, 1, false), "ABCD");
  // A short read leaves the eighth byte as it was.
  EXPECT_EQ(example.block()[ImageRevisionField(1).offset + 7], 'H');
  EXPECT_EQ(NewRevision(area, 1, true), "ABCDEFG");
  // A long read writes a zero into the eighth byte, so the field is cut at seven characters.
  EXPECT_EQ(example.block()[ImageRevisionField(1).offset + 7], 0);
}

TEST(ValidateStampedArea, RefusesImagesBeyondTheAreaAndOddBlockSizes) {
  using Kind = StampProblem::Kind;
  const struct {
    const char* what;
    int image;
    const char* start;
    const char* size;
    char imageCount;
    const char* blockSize;
    std::optional<Kind> problem;
  } cases[] = {
      {"example", 1, "0000000000", "0002097152", '1', "4096", std::nullopt},
      {"image fills the area", 1, "0000000000", "0004194304", '1', "4096", std::nullopt},
      {"one byte too long", 1, "0000000001", "0004194304", '1', "4096", Kind::ImageOutsideArea},
      {"start beyond the area", 1, "0004194305", "0000000000", '1', "4096", Kind::ImageOutsideArea},
      {"start not a number", 1, "00000z0000", "0000000010", '1', "4096", Kind::ImageOutsideArea},
      {"unused image is not checked", 2, "0004000000", "0002097152", '1', "4096", std::nullopt},
      {"used image is", 2, "0004000000", "0002097152", '2', "4096", Kind::ImageOutsideArea},
      {"counts above 4 check 4 images", 4, "0004000000", "0002097152", '9', "4096",
       Kind::ImageOutsideArea},
      {"block size 1", 1, "0000000000", "0002097152", '1', "1", std::nullopt},
      {"block size 65536", 1, "0000000000", "0002097152", '1', "65536", std::nullopt},
      {"block size 0", 1, "0000000000", "0002097152", '1', "0", Kind::TransferBlockSize},
      {"block size 65537", 1, "0000000000", "0002097152", '1', "65537", Kind::TransferBlockSize},
      {"negative block size", 1, "0000000000", "0002097152", '1', "-4096", Kind::TransferBlockSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExampleArea example;
    const StampedArea& area = example.area();
    area.setText(ImageStartField(c.image), c.start);
    area.setText(ImageSizeField(c.image), c.size);
    // The image count is a single digit written straight into option digit 11.
    example.poke(OptionDigitOffset(11), std::string(1, c.imageCount));
    area.setText(field::kTransferBlockSize, c.blockSize);
    const auto problem = ValidateStampedArea(area, Decoded(area));
    ASSERT_EQ(problem.has_value(), c.problem.has_value());
    if (!problem) continue;
    EXPECT_EQ(problem->kind, *c.problem);
    EXPECT_FALSE(problem->detail.empty());
    if (problem->kind == Kind::ImageOutsideArea) {
      // The problem names the image whose fields were set.
      EXPECT_EQ(problem->image, c.image);
    }
  }
}

// Whether UTF-8 `text` has an exact place in `codePage`.
bool Converts(std::string_view text, const char* codePage) {
  return zelkor::testing::ConvertCodePage(std::string(text), codePage, "UTF-8").has_value();
}

TEST(StampProblemText, OneTextPerLanguageEachInItsCodePage) {
  EXPECT_EQ(StampProblemText(0), "Invalid F/W data in executable !");
  // Languages other than 1 and 2 fall back to the text of language 0.
  EXPECT_EQ(StampProblemText(3), StampProblemText(0));
  EXPECT_EQ(StampProblemText(9), StampProblemText(0));
  EXPECT_NE(StampProblemText(1), StampProblemText(0));
  EXPECT_NE(StampProblemText(2), StampProblemText(0));
  EXPECT_TRUE(Converts(StampProblemText(1), "BIG5"));
  EXPECT_TRUE(Converts(StampProblemText(2), "SHIFT_JIS"));
}

}  // namespace
}  // namespace zelkor::image
