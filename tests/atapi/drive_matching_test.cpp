// Admission by the constraint tables and the version comparison.
#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "atapi/drive_matching.h"
#include "atapi/match_inputs_from_image.h"
#include "image/example_block.h"
#include "image/option_settings.h"

namespace zelkor::atapi {
namespace {

// Builds a present, identified drive with a vendor padded to 8 characters and a product padded to
// 16, as stored identities are. vendorProduct is their concatenation.
DriveRecord Drive(std::string revision, std::string vendor = "DVDRW   ",
                  std::string product = "18X18X12X       ") {
  DriveRecord record;
  record.present = 1;
  record.vendor = std::move(vendor);
  record.product = std::move(product);
  record.revision = std::move(revision);
  record.vendorProduct = record.vendor + record.product;
  return record;
}

// The stamped example: table 1 admits DVDRW 18X18X12X with Z!!!..Z~~~ and 0A3!..0A3~; the
// other rows are placeholders.
// Every row a placeholder (an empty row would admit every drive).
MatchInputs Placeholders() {
  MatchInputs inputs;
  inputs.imageCount = 1;
  inputs.localeCompare = OrdinalCompare;
  // Each row gets a distinct "#FLSH<table><row>" name and "#" in the other three fields, so no row
  // is left empty.
  for (int t = 0; t < kMatchTables; ++t) {
    for (int k = 0; k < kMatchRows; ++k) {
      inputs.tables[t][k] = {"#FLSH" + std::to_string(t + 1) + std::to_string(k + 1), "#", "#",
                             "#"};
    }
  }
  return inputs;
}

MatchInputs Example(const std::string& newRevision) {
  // Only table 1 (index 0) gets real rows, and its new revision is what an admitted drive is
  // compared against.
  MatchInputs inputs = Placeholders();
  inputs.tables[0][0] = {"Z!!!", "Z~~~", "DVDRW   ", "18X18X12X       "};
  inputs.tables[0][1] = {"0A3!", "0A3~", "DVDRW   ", "18X18X12X       "};
  inputs.newRevisions[0] = newRevision;
  return inputs;
}

TEST(Matching, TheStampedExampleAdmitsItsDrives) {
  const struct {
    DriveRecord drive;
    std::uint8_t matched;
  } cases[] = {
      {Drive("ZA20"), 1},
      {Drive("0A31"), 1},
      {Drive("YA34"), 0},
      {Drive("ZA20", "OTHER   "), 0},
      {Drive("ZA20", "DVDRW   ", "18X18X12X-B     "), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drive.vendor + c.drive.revision);
    DriveRecord record = c.drive;
    // imageIndex is preset to 7, so the test can see a match overwrite it with the admitting
    // table's index while a refusal leaves it alone.
    record.imageIndex = 7;
    MatchDrive(record, Example("DU34"), EngineKind::Atapi);
    EXPECT_EQ(record.matched, c.matched);
    EXPECT_EQ(record.imageIndex, c.matched ? 0 : 7);
    // Against "DU34" the leading pair differs, so neither the newer nor the same flag is raised,
    // even for admitted drives.
    EXPECT_EQ(record.newerFlag, 0);
    EXPECT_EQ(record.sameFlag, 0);
  }
}

// The cases show the rules. The first two characters must agree, and the last two are compared as
// digits: ZA35 and ZA44 are newer than ZA34, while ZA33 and ZA24 are not. A non-digit there, on
// either side, or a revision shorter than four characters gives neither flag.
TEST(Matching, VersionComparisonFollowsItsRules) {
  // The drives are admitted by a row that takes every revision.
  const struct {
    const char* drive;
    const char* image;
    std::uint8_t newer, same;
  } cases[] = {
      {"ZA35", "ZA34", 1, 0}, {"ZA34", "ZA34", 0, 1}, {"ZA33", "ZA34", 0, 0},
      {"ZA44", "ZA34", 1, 0}, {"ZA24", "ZA34", 0, 0}, {"ZAT4", "ZA34", 0, 0},
      {"ZAV9", "ZA34", 0, 0}, {"ZA94", "ZAt4", 0, 0}, {"ZB12", "ZA34", 0, 0},
      {"0A31", "ZA34", 0, 0}, {"ZA35", "DU34", 0, 0}, {"ZA34", "DU34", 0, 0},
      {"ZA", "ZA34", 0, 0},   {"ZA3", "ZA34", 0, 0},
  };
  // Each case runs with refuseNewerFirmware off and on; the newer and same flags must not depend
  // on it.
  for (const bool refuse : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.drive) + " vs " + c.image);
      MatchInputs inputs;
      inputs.imageCount = 1;
      inputs.localeCompare = OrdinalCompare;
      inputs.refuseNewerFirmware = refuse;
      inputs.newRevisions[0] = c.image;
      DriveRecord record = Drive(c.drive);
      // All three flags start at 1, so the test sees MatchDrive write each of them.
      record.newerFlag = record.sameFlag = 1;
      record.latestFlag = 1;
      MatchDrive(record, inputs, EngineKind::Atapi);
      ASSERT_EQ(record.matched, 1);
      EXPECT_EQ(record.newerFlag, c.newer);
      EXPECT_EQ(record.sameFlag, c.same);
      // latestFlag stays 1 only when refusal is on and the drive is newer; every other case clears
      // it.
      EXPECT_EQ(record.latestFlag, refuse && c.newer ? 1 : 0);
    }
  }
}

// In the long form the sixth character decides once the first four agree: "ZA34 12" is newer than
// "ZA34 01" because '1' > '0'. The fifth and seventh characters are ignored, and a drive with only
// four characters counts as the same. With the long form off, only the first four count.
TEST(Matching, TheLongFormComparesTheSixthCharacter) {
  const struct {
    const char* drive;
    const char* image;
    bool longForm;
    std::uint8_t newer, same;
  } cases[] = {
      {"ZA34 12", "ZA34 01", true, 1, 0}, {"ZA34 01", "ZA34 09", true, 0, 1},  // 7th ignored
      {"ZA34 01", "ZA34 12", true, 0, 0}, {"ZA34X1", "ZA34 1", true, 0, 1},    // 5th ignored
      {"ZA34", "ZA34 12", true, 0, 1},    {"ZA34 12", "ZA34 01", false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.drive) + " vs " + c.image);
    MatchInputs inputs;
    inputs.imageCount = 1;
    inputs.localeCompare = OrdinalCompare;
    inputs.constraintLongForm = c.longForm;
    inputs.newRevisions[0] = c.image;
    // revision holds the four-character short form, and longRevision holds the whole string the
    // long form reads.
    DriveRecord record = Drive(std::string(c.drive).substr(0, 4));
    record.longRevision = c.drive;
    MatchDrive(record, inputs, EngineKind::Atapi);
    EXPECT_EQ(record.newerFlag, c.newer);
    EXPECT_EQ(record.sameFlag, c.same);
  }
  // The kernel-driver engine always uses the short form.
  MatchInputs inputs;
  inputs.imageCount = 1;
  inputs.constraintLongForm = true;
  // useKernelDriver overrides constraintLongForm, so longForm() is false.
  inputs.useKernelDriver = true;
  EXPECT_FALSE(inputs.longForm());
  // RevisionForm in long form cuts the text to seven characters and then trims spaces: "  ZA34 01"
  // becomes "  ZA34 " and then "ZA34". The short form keeps four characters.
  EXPECT_EQ(RevisionForm("ZA34 01 trailing", true), "ZA34 01");
  EXPECT_EQ(RevisionForm("  ZA34 01", true), "ZA34");  // cut at 7, then trimmed
  EXPECT_EQ(RevisionForm("ZA34 01", false), "ZA34");
}

TEST(Matching, TablesRowsAndPlaceholdersInTheirOrder) {
  // A row without vendor and product admits by revision alone.
  MatchInputs inputs = Placeholders();
  inputs.imageCount = 2;
  // '!' and '~' are the lowest and highest printable ASCII characters, so each bound spans the
  // whole letter range. "A123" lies in both tables and the first one wins; "B123" lies only in the
  // second, giving imageIndex 1.
  inputs.tables[0][0] = {"A!!!", "A~~~", "", ""};
  inputs.tables[1][0] = {"A!!!", "Z~~~", "", ""};
  DriveRecord a = Drive("A123", "ANY     ", "THING           ");
  MatchDrive(a, inputs, EngineKind::Atapi);
  EXPECT_EQ(a.matched, 1);
  EXPECT_EQ(a.imageIndex, 0);  // the first admitting table wins
  DriveRecord b = Drive("B123");
  MatchDrive(b, inputs, EngineKind::Atapi);
  EXPECT_EQ(b.imageIndex, 1);

  // Image count 0 admits nothing; a placeholder first row admits everything present.
  inputs.imageCount = 0;
  // With imageCount 0 the same drive is refused, and its earlier match is cleared rather than
  // kept.
  MatchDrive(a, inputs, EngineKind::Atapi);
  EXPECT_EQ(a.matched, 0);
  MatchInputs open = Example("DU34");
  // A placeholder in the first row of table 1 admits any present drive, whatever its vendor and
  // revision.
  open.tables[0][0] = {"#FLSH00", "#", "#", "#"};
  DriveRecord any = Drive("QQ99", "OTHER   ");
  MatchDrive(any, open, EngineKind::Atapi);
  EXPECT_EQ(any.matched, 1);
  // A drive marked not present is refused even by that open row.
  any.present = 0;
  MatchDrive(any, open, EngineKind::Atapi);
  EXPECT_EQ(any.matched, 0);
  // A placeholder after the first row admits nothing.
  MatchInputs later = Example("DU34");
  // Example leaves placeholders in the later rows, and a drive that misses table 1's real rows is
  // refused.
  DriveRecord other = Drive("QQ99", "OTHER   ");
  MatchDrive(other, later, EngineKind::Atapi);
  EXPECT_EQ(other.matched, 0);
}

TEST(Matching, IdentityUsesTheLocaleComparisonAndBoundsTheOrdinalOne) {
  // A collation that ignores letter case, to tell the two comparisons apart.
  const TextCompare caseBlind = [](std::string_view a, std::string_view b) {
    std::string x(a), y(b);
    for (char& c : x) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : y) c = char(std::toupper(static_cast<unsigned char>(c)));
    return OrdinalCompare(x, y);
  };
  MatchInputs inputs = Placeholders();
  inputs.localeCompare = caseBlind;
  inputs.tables[0][0] = {"A!!!", "A~~~", "DVDRW   ", ""};
  inputs.newRevisions[0] = "a100";
  DriveRecord lower = Drive("A100", "dvdrw   ");
  // Vendor "dvdrw" equals "DVDRW" under the locale comparison, and revision "A100" lies inside the
  // row's range.
  MatchDrive(lower, inputs, EngineKind::Atapi);
  EXPECT_EQ(lower.matched, 1);   // vendor equal under the locale comparison
  EXPECT_EQ(lower.sameFlag, 1);  // and so are the revisions
  // Revision bounds are compared ordinally: 'a' is 0x61 and 'A' is 0x41, so "a100" sorts above
  // "A~~~" and is refused even though its vendor matches.
  DriveRecord outside = Drive("a100");
  MatchDrive(outside, inputs, EngineKind::Atapi);
  EXPECT_EQ(outside.matched, 0);  // "a100" > "A~~~" byte by byte
}

TEST(Matching, ThePortEngineAdmitsAbnormalDevicesUnchecked) {
  MatchInputs inputs = Example("DU34");
  inputs.imageCount = 1;
  DriveRecord device = Drive("????", "", "");
  // On the Port engine, a record whose vendorProduct reads "Abnormal Device" is admitted without
  // the tables. matched is set and sameFlag and latestFlag are cleared, while imageIndex and
  // newerFlag keep their earlier 3 and 1.
  device.vendorProduct = "Abnormal Device";
  device.imageIndex = 3;
  device.newerFlag = 1;
  device.sameFlag = 1;
  device.latestFlag = 1;
  MatchDrive(device, inputs, EngineKind::Port);
  EXPECT_EQ(device.matched, 1);
  EXPECT_EQ(device.sameFlag, 0);
  EXPECT_EQ(device.latestFlag, 0);
  EXPECT_EQ(device.imageIndex, 3);
  EXPECT_EQ(device.newerFlag, 1);
  // The ATAPI engine gives no such pass.
  MatchDrive(device, inputs, EngineKind::Atapi);
  EXPECT_EQ(device.matched, 0);
}

TEST(Matching, TheLoopRunsOverTheSelectedEngineOnly) {
  // Gives MatchDrives the DriveCount and DriveAt it uses to walk an engine's records.
  struct Engine {
    std::vector<DriveRecord> records;
    int DriveCount() const { return int(records.size()); }
    DriveRecord* DriveAt(int i) { return &records[std::size_t(i)]; }
  };
  Engine atapi{{Drive("ZA20")}};
  Engine port{{Drive("ZA20")}};
  MatchInputs inputs = Example("DU34");
  inputs.usePortDriver = true;
  // usePortDriver selects the second engine: only its record is matched, and the first engine's
  // identical drive stays unmatched.
  MatchDrives(inputs, &atapi, &port, static_cast<Engine*>(nullptr));
  EXPECT_EQ(atapi.records[0].matched, 0);
  EXPECT_EQ(port.records[0].matched, 1);
  inputs.usePortDriver = false;
  inputs.useKernelDriver = true;
  port.records[0].matched = 0;
  // useKernelDriver selects the third engine, which is null, so no record is touched.
  MatchDrives(inputs, &atapi, &port, static_cast<Engine*>(nullptr));  // no engine: nothing
  EXPECT_EQ(atapi.records[0].matched, 0);
  EXPECT_EQ(port.records[0].matched, 0);
}

TEST(Matching, InputsComeFromTheStampedArea) {
  std::vector<std::uint8_t> bytes(image::kAreaSize);
  const auto block = image::MakeExampleBlock('1');
  // The example block fills the start of an otherwise zero area of kAreaSize bytes.
  std::copy(block.begin(), block.end(), bytes.begin());
  const image::StampedArea area(bytes);
  image::OptionSettings settings;
  // Options are decoded first, because MatchInputsFrom reads both the area and the decoded
  // settings.
  image::DecodeOptions(area, settings);
  MatchInputs inputs = MatchInputsFrom(area, settings);
  // The ordinal comparison replaces whatever locale comparison the inputs carry, so the vendor
  // check here is byte by byte.
  inputs.localeCompare = OrdinalCompare;
  EXPECT_EQ(inputs.imageCount, 1);
  EXPECT_EQ(inputs.newRevisions[0], "DU34");
  DriveRecord zero = Drive("0A31");
  MatchDrive(zero, inputs, EngineKind::Atapi);
  // The decoded tables must reproduce the example: "0A31" is admitted and "YA34" is not.
  EXPECT_EQ(zero.matched, 1);
  DriveRecord y = Drive("YA34");
  MatchDrive(y, inputs, EngineKind::Atapi);
  EXPECT_EQ(y.matched, 0);
}

}  // namespace
}  // namespace zelkor::atapi
