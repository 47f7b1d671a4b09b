/*
 * Tests the decoding of option settings from a stamped area. Each case builds a fresh ExampleArea
 * from the fixture, which gives a known area to decode. It then pokes raw characters at
 * option-digit or field offsets and compares the result, either setting by setting or as the whole
 * vector AllValues builds. Together the cases cover flags reading any nonzero digit as on, the
 * image count capped at four, malformed characters throwing ConversionError while digits are taken
 * in ascending order, and PrepareConstraintTables cutting bounds to seven characters and setting
 * ConstraintLongForm.
 */
#include <gtest/gtest.h>

#include <string>

#include "area_fixture.h"
#include "image/option_settings.h"

namespace zelkor::image {
namespace {

using testing::ExampleArea;

// Reads every setting in kOptionDigits order, so position k of the vector belongs to
// kOptionDigits[k]. Comparing two such vectors checks all settings at once.
std::vector<int> AllValues(const OptionSettings& s) {
  std::vector<int> values;
  for (const OptionDigit& option : kOptionDigits) values.push_back(OptionValue(s, option.id));
  return values;
}

// Decodes into a default-constructed OptionSettings, so any setting DecodeOptions does not assign
// keeps its default.
OptionSettings Decoded(const StampedArea& area) {
  OptionSettings settings;
  DecodeOptions(area, settings);
  return settings;
}

// These values are the baseline that the other tests change one digit or field at a time.
TEST(DecodeOptions, StampedExampleGivesTheDocumentedSettings) {
  ExampleArea example;
  const OptionSettings s = Decoded(example.area());
  EXPECT_EQ(s.EditionMode, 0);
  EXPECT_EQ(s.LanguageCode, 0);
  EXPECT_TRUE(s.RefuseNewerFirmware);
  EXPECT_TRUE(s.CheckDiscAndTray);
  EXPECT_FALSE(s.TransferOption);
  EXPECT_TRUE(s.RebootAfterUpdate);
  EXPECT_FALSE(s.AutoStart);
  EXPECT_FALSE(s.ExitWhenDone);
  EXPECT_EQ(s.NoticeLevel, 1);
  EXPECT_EQ(s.ImageCount, 1);
  EXPECT_FALSE(s.UseKernelDriver);
  EXPECT_TRUE(s.ListMatchedOnly);
  EXPECT_TRUE(s.ReportSuccess);
  EXPECT_TRUE(s.AskBeforeReboot);
  EXPECT_FALSE(s.RefuseSameVersion);
  EXPECT_FALSE(s.SkipSameVersionInAutoStart);
  EXPECT_FALSE(s.VerifyAfterFlash);
  EXPECT_FALSE(s.CheckBattery);
  EXPECT_FALSE(s.UsePortDriver);
  EXPECT_EQ(s.TransferBlockSize, 4096);
  EXPECT_EQ(s.TrayCycleCount, 0);
  EXPECT_FALSE(s.MarkedBanner);
  EXPECT_FALSE(s.ConstraintLongForm);
}

TEST(DecodeOptions, UnstampedProgramCarriesTheExampleWithoutImages) {
  const StampedArea embedded = EmbeddedStampedArea();
  ExampleArea example;
  // The expected settings are the example's settings with ImageCount forced to 0, so the embedded
  // area may differ from the example only in the image count, as far as AllValues can see.
  OptionSettings expected = Decoded(example.area());
  expected.ImageCount = 0;
  OptionSettings actual;
  DecodeStampedValues(embedded, actual);
  EXPECT_EQ(AllValues(actual), AllValues(expected));
  // text() returns a field with its padding, as the trailing spaces of "N/A    " and the padded
  // ConstraintRow members show.
  EXPECT_EQ(embedded.text(field::kTitle), "Flash Program for DVDRW 18X18X12X");
  EXPECT_EQ(embedded.text(field::kModelName), "DVDRW 18X18X12X");
  EXPECT_EQ(embedded.text(ImageSizeField(1)), "0002097152");
  EXPECT_EQ(embedded.text(ImageRevisionField(2)), "N/A    ");
  EXPECT_EQ(embedded.row(0, 0), (ConstraintRow{"Z!!!", "Z~~~", "DVDRW   ", "18X18X12X       "}));
  EXPECT_EQ(embedded.row(0, 2), (ConstraintRow{"#FLSH13", "#", "#", "#"}));
}

TEST(DecodeOptions, DigitsThatCarryNothingAreNeverRead) {
  ExampleArea example;
  // Digits 22, 27 and 32 lie past digit 21, the last one read (see MalformedNumbersThrow), while 3
  // and 16 are gaps inside the read range.
  const std::vector<int> before = AllValues(Decoded(example.area()));
  // Not even a character that is no digit at all disturbs the decoding there.
  for (int digit : {3, 16, 22, 27, 32}) example.poke(OptionDigitOffset(digit), "X");
  EXPECT_EQ(AllValues(Decoded(example.area())), before);
}

TEST(DecodeOptions, EachDigitSetsExactlyItsSetting) {
  for (const OptionDigit& option : kOptionDigits) {
    SCOPED_TRACE(std::string(option.setting));
    ExampleArea example;
    std::vector<int> expected = AllValues(Decoded(example.area()));
    // Pointer difference into the table gives the same index AllValues uses for this option.
    const std::size_t index = std::size_t(&option - kOptionDigits.data());
    if (option.kind == OptionKind::Flag) {
      // Any digit other than 0 is on.
      const bool wasOn = expected[index] != 0;
      // Writing '6' rather than '1' to turn a flag on also checks that an "on" digit decodes to
      // exactly 1, not to the digit's own value.
      example.poke(OptionDigitOffset(option.digit), wasOn ? "0" : "6");
      expected[index] = wasOn ? 0 : 1;
    } else {
      // 3 is accepted by every number option; for ImageCount (digit 11) it stays below the cap of
      // 4.
      example.poke(OptionDigitOffset(option.digit), "3");
      expected[index] = 3;
    }
    // Comparing the whole vector proves the poke changed this one setting and no other.
    EXPECT_EQ(AllValues(Decoded(example.area())), expected);
  }
}

TEST(DecodeOptions, ImageCountAboveFourActsAsFour) {
  for (char digit : {'4', '5', '9'}) {
    ExampleArea example;
    // Digit 11 holds ImageCount; 4, 5 and 9 all decode to 4.
    example.poke(OptionDigitOffset(11), std::string(1, digit));
    EXPECT_EQ(Decoded(example.area()).ImageCount, 4) << digit;
  }
}

TEST(DecodeOptions, MalformedNumbersThrow) {
  struct Case {
    std::size_t offset;
    std::string text;
  };
  // Each case breaks one spot: a non-digit in a number, a flag and the last digit read, a NUL that
  // cuts the option text before digit 21, and bad characters or an early end in the two
  // text-number fields.
  const Case cases[] = {
      {OptionDigitOffset(1), "A"},                    // number digit
      {OptionDigitOffset(4), " "},                    // flag digit
      {OptionDigitOffset(21), "x"},                   // last digit read
      {OptionDigitOffset(20), std::string(1, '\0')},  // option text ends early
      {field::kTransferBlockSize.offset, "40x6"},
      {field::kTransferBlockSize.offset, std::string(1, '\0')},
      {field::kTrayCycleCount.offset, "1?"},
  };
  // A fresh area per case keeps one case's poke from affecting the next.
  for (const Case& c : cases) {
    ExampleArea example;
    example.poke(c.offset, c.text);
    OptionSettings settings;
    EXPECT_THROW(DecodeOptions(example.area(), settings), ConversionError) << c.offset;
  }
}

TEST(DecodeOptions, DigitsAreReadInAscendingOrder) {
  ExampleArea example;
  // The bad character sits at digit 5, after digit 4 and before digits 7 and 11.
  example.poke(OptionDigitOffset(5), "?");
  OptionSettings settings;
  EXPECT_THROW(DecodeOptions(example.area(), settings), ConversionError);
  // Digits before the malformed one have been taken, the ones after it not.
  EXPECT_TRUE(settings.RefuseNewerFirmware);  // digit 4
  // The example has RebootAfterUpdate on and ImageCount 1, so false and 0 here can only be the
  // defaults of the fresh settings.
  EXPECT_FALSE(settings.RebootAfterUpdate);   // digit 7
  EXPECT_EQ(settings.ImageCount, 0);          // digit 11
}

TEST(DecodeOptions, NumbersOfTheOtherFields) {
  ExampleArea example;
  example.area().setText(field::kTransferBlockSize, "65536");
  // A leading zero is accepted and ignored: "07" decodes to 7.
  example.area().setText(field::kTrayCycleCount, "07");
  const OptionSettings s = Decoded(example.area());
  EXPECT_EQ(s.TransferBlockSize, 65536);
  EXPECT_EQ(s.TrayCycleCount, 7);
}

TEST(DecodeOptions, MarkedBannerIsAStarAsTwentiethCharacter) {
  // "[Zelkor stamp block*" is exactly 20 characters with '*' at index 19. A star at position 19
  // followed by ']' does not count, and a banner shorter than 20 characters is never marked.
  const struct {
    const char* banner;
    bool marked;
  } cases[] = {
      {"[Zelkor stamp block*", true},
      {"[Zelkor stamp block]", false},
      {"[Zelkor stamp bloc*]", false},
      {"[short*", false},
  };
  for (const auto& c : cases) {
    ExampleArea example;
    example.area().setText(field::kBanner, c.banner);
    EXPECT_EQ(Decoded(example.area()).MarkedBanner, c.marked) << c.banner;
  }
}

TEST(PrepareConstraintTables, CutsBoundsAtSevenCharactersAndDetectsTheLongForm) {
  const struct {
    std::string low;
    bool longForm;
  } cases[] = {
      {"ABCDEF", true},                                            // 6 characters
      {"  ABCDE ", true},                                          // 5 after trimming
      {"Z!!!", false},    {"  Z!!! ", false}, {"#FLSH13", false},  // placeholder
      {"xx#FLSx", false},                                          // contains the placeholder mark
  };
  for (const auto& c : cases) {
    ExampleArea example;
    // The field is reset through setText before the raw bytes go in, so what follows the poked
    // text is the reset content, not the example's old bound.
    example.area().setText(RowLowField(2, 5), "");
    example.poke(RowLowField(2, 5).offset, c.low);
    OptionSettings settings;
    PrepareConstraintTables(example.area(), settings);
    EXPECT_EQ(settings.ConstraintLongForm, c.longForm) << '"' << c.low << '"';
  }

  // Bounds that fill their whole 8 bytes lose the eighth; the long form looks at 7 only.
  ExampleArea example;
  // Both bounds fill all 8 bytes of their fields; after preparation each keeps only its first
  // seven characters.
  example.poke(RowLowField(1, 1).offset, "#FLSH22X");
  example.poke(RowHighField(1, 1).offset, "ABCDEFGH");
  // Nine bytes go into an 8-byte bound; only the first seven, "1234 #F", remain after the cut.
  example.poke(RowLowField(3, 7).offset, "1234 #FLS");
  OptionSettings settings;
  PrepareConstraintTables(example.area(), settings);
  EXPECT_EQ(example.area().text(RowLowField(1, 1)), "#FLSH22");
  EXPECT_EQ(example.area().text(RowHighField(1, 1)), "ABCDEFG");
  EXPECT_EQ(example.area().text(RowLowField(3, 7)), "1234 #F");
  EXPECT_TRUE(settings.ConstraintLongForm);  // "1234 #F" no longer holds "#FLS"
}

}  // namespace
}  // namespace zelkor::image
