/*
 * Checks that MakeSampleFirmware builds an image of the requested size whose identification record
 * ScanImageForRevision finds at the chosen offset, and that a trailer, when asked for, fills the
 * last bytes. It also checks which revisions RevisionWouldBeSkipped flags, and that any recipe
 * with an over-long field, a trailer of the wrong length or a record too close to the end throws
 * std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "image/image_file.h"
#include "sample_firmware.h"

namespace zelkor::samplefw {
namespace {

TEST(SampleFirmware, CarriesOneFindableInquiryRecord) {
  SampleFirmwareRecipe recipe;
  recipe.size = 256 * 1024;
  recipe.vendor = "ACME";
  recipe.product = "WRITER 16X";
  recipe.revision = "1.2B";
  recipe.recordOffset = 5000;
  const std::vector<std::uint8_t> image = MakeSampleFirmware(recipe);
  ASSERT_EQ(image.size(), recipe.size);
  const image::RevisionScan scan = image::ScanImageForRevision(image);
  ASSERT_TRUE(scan.found);
  EXPECT_EQ(std::string(scan.found->begin(), scan.found->end()), "1.2B");
  EXPECT_EQ(scan.recordOffset, 5000u);
  EXPECT_FALSE(scan.lastSkipped);
  // Vendor and product sit 8 bytes past the record start, padded with spaces to 8 and 16
  // characters: 5000 + 8 = 5008, and 5008 + 24 = 5032.
  EXPECT_EQ(std::string(image.begin() + 5008, image.begin() + 5032), "ACME    WRITER 16X      ");
  EXPECT_EQ(image.back(), 0xFF);  // no accidental text trailer
}

TEST(SampleFirmware, TrailerSkipRulesAndErrors) {
  SampleFirmwareRecipe recipe;
  recipe.size = 300 * 1024;
  recipe.trailer = "ZELKOR-TRAILER01";
  const std::vector<std::uint8_t> image = MakeSampleFirmware(recipe);
  EXPECT_EQ(std::string(image.end() - 16, image.end()), "ZELKOR-TRAILER01");

  EXPECT_FALSE(RevisionWouldBeSkipped(recipe));
  recipe.revision = "0A34";
  EXPECT_TRUE(RevisionWouldBeSkipped(recipe));
  recipe.revision = "A123";
  EXPECT_TRUE(RevisionWouldBeSkipped(recipe));

  // The unary plus turns each captureless lambda into a plain function pointer, so the braced list
  // has one element type the loop can deduce.
  for (auto broken : {+[](SampleFirmwareRecipe& s) { s.vendor = "NINECHARS"; },
                      +[](SampleFirmwareRecipe& s) { s.revision = "ABCDE"; },
                      +[](SampleFirmwareRecipe& s) { s.trailer = "too short"; },
                      +[](SampleFirmwareRecipe& s) { s.recordOffset = s.size - 20; }}) {
    SampleFirmwareRecipe bad;
    bad.size = 128 * 1024;
    broken(bad);
    EXPECT_THROW(MakeSampleFirmware(bad), std::invalid_argument);
  }
}

}  // namespace
}  // namespace zelkor::samplefw
