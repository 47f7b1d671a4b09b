/*
 * Compares texts and decides which constraint table admits a drive. MatchDrive brings a present
 * record's revision into its short or long text form and walks the rows of each image table in
 * order. It admits the drive at the first row whose non-blank vendor, product and revision bounds
 * all accept it. CompareVersions then sets the newer, same and latest flags from the drive's
 * revision and that table's image revision. Vendor and product go through the injected compare;
 * revision bounds are always compared ordinally.
 */
#include "atapi/drive_matching.h"

#include <algorithm>
#include <cctype>
#include <locale>

namespace zelkor::atapi {

namespace {

// Strips spaces only, not tabs; an all-blank text becomes empty, and "  AB " becomes "AB".
std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Characters `from`..`from + count - 1`, numbered from 1; empty beyond the end.
std::string_view Chars(std::string_view text, std::size_t from, std::size_t count) {
  // `from` of 0 wraps `from - 1` to the largest size_t, so it also yields an empty view rather
  // than throwing.
  if (from - 1 >= text.size()) return {};
  return text.substr(from - 1, count);
}

std::string_view Cut(std::string_view text, std::size_t width) {
  return text.substr(0, std::min(text.size(), width));
}

// Upper-cases byte by byte, so "abnormal" and "Abnormal" both match.
bool ContainsAbnormal(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("ABNORMAL") != std::string::npos;
}

const std::locale& UserLocale() {
  // std::locale("") throws when the environment names no usable locale; the classic locale then
  // makes collation byte order. It is built once, on first use.
  static const std::locale locale = [] {
    try {
      return std::locale("");
    } catch (const std::exception&) {
      return std::locale::classic();
    }
  }();
  return locale;
}

}  // namespace

// Bytes compare as unsigned, so codes from 0x80 sort after ASCII; "AB" against "ABC" gives -1
// because the prefix is smaller.
int OrdinalCompare(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int UserLocaleCompare(std::string_view a, std::string_view b) {
  const auto& collate = std::use_facet<std::collate<char>>(UserLocale());
  return collate.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

std::string RevisionForm(std::string_view text, bool longForm) {
  if (longForm) return std::string(TrimBlanks(Cut(text, 7)));
  return std::string(Cut(text, 4));
}

void CompareVersions(DriveRecord& record, std::string_view drive, std::string_view image,
                     const MatchInputs& inputs) {
  const TextCompare compare = inputs.localeCompare;
  // Reset first, so every early return below leaves only the flags it set.
  record.latestFlag = 0;
  record.sameFlag = 0;
  record.newerFlag = 0;
  // Latest is raised together with newer, and only when newer firmware is refused.
  auto newer = [&] {
    record.newerFlag = 1;
    if (inputs.refuseNewerFirmware) record.latestFlag = 1;
  };
  // Another revision line is never called newer.
  if (compare(Chars(drive, 1, 2), Chars(image, 1, 2)) != 0) return;
  const std::string_view third = Chars(drive, 3, 1);
  const std::string_view imageThird = Chars(image, 3, 1);
  if (compare(third, imageThird) == 0) {
    const int fourth = compare(Chars(drive, 4, 1), Chars(image, 4, 1));
    if (fourth > 0) {
      newer();
      return;
    }
    if (fourth < 0) return;
    // Character 5 is a separator in the long form; character 6 carries the build.
    if (inputs.longForm() && drive.size() >= 6 && image.size() >= 6) {
      const int sixth = compare(Chars(drive, 6, 1), Chars(image, 6, 1));
      if (sixth > 0) newer();
      if (sixth == 0) record.sameFlag = 1;
      return;
    }
    record.sameFlag = 1;
    return;
  }
  // Third characters differ here; when either one is T or V in any case, no flag is set.
  auto testOrVerification = [](std::string_view c) {
    return !c.empty() && (std::toupper(static_cast<unsigned char>(c[0])) == 'T' ||
                          std::toupper(static_cast<unsigned char>(c[0])) == 'V');
  };
  if (testOrVerification(third) || testOrVerification(imageThird)) return;
  // Characters 3 and 4 compare as a pair: drive "AB31" against image "AB25" gives "31" > "25", so
  // newer.
  if (compare(Chars(drive, 3, 2), Chars(image, 3, 2)) > 0) newer();
}

void MatchDrive(DriveRecord& record, const MatchInputs& inputs, EngineKind engine) {
  if (!record.present) {
    record.matched = 0;
    return;
  }
  // A drive that only answers in its abnormal state is always admitted.
  if (engine == EngineKind::Port && ContainsAbnormal(record.vendorProduct)) {
    record.matched = 1;
    record.latestFlag = 0;
    record.sameFlag = 0;
    return;
  }
  const TextCompare compare = inputs.localeCompare;
  const bool longForm = inputs.longForm();
  const std::string rev = RevisionForm(longForm ? record.longRevision : record.revision, longForm);
  const std::string_view dvend = Cut(record.vendor, 8);
  const std::string_view dprod = Cut(record.product, 16);
  // Keeps the table index inside 0..3; a negative count checks no table and leaves matched 0.
  const int tables = std::clamp(inputs.imageCount, 0, kMatchTables);

  record.matched = 0;
  for (int j = 0; j < tables; ++j) {
    for (int k = 0; k < kMatchRows; ++k) {
      const ConstraintRowText& row = inputs.tables[std::size_t(j)][std::size_t(k)];
      const std::string lo = RevisionForm(row.low, longForm);
      const std::string hi = RevisionForm(row.high, longForm);
      const std::string_view vend = Cut(row.vendor, 8);
      const std::string_view prod = Cut(row.product, 16);
      // A first row with low starting "#FLS" and vendor, high and product starting "#" admits
      // every present drive for that table.
      if (k == 0 && compare(Chars(lo, 1, 4), "#FLS") == 0 && compare(Chars(vend, 1, 1), "#") == 0 &&
          compare(Chars(hi, 1, 1), "#") == 0 && compare(Chars(prod, 1, 1), "#") == 0) {
        record.matched = 1;
        break;
      }
      // A blank field is a wildcard. Vendor is cut to 8 and product to 16 on both sides, and the
      // bounds are inclusive.
      if (!TrimBlanks(vend).empty() && compare(dvend, vend) != 0) continue;
      if (!TrimBlanks(prod).empty() && compare(dprod, prod) != 0) continue;
      if (!TrimBlanks(lo).empty() && OrdinalCompare(rev, lo) < 0) continue;
      if (!TrimBlanks(hi).empty() && OrdinalCompare(rev, hi) > 0) continue;
      record.matched = 1;
      break;
    }
    if (record.matched) {
      // The first admitting table wins. When none admits, imageIndex and the three flags keep
      // their earlier values.
      record.imageIndex = static_cast<std::int16_t>(j);
      const std::string image = RevisionForm(inputs.newRevisions[std::size_t(j)], longForm);
      CompareVersions(record, rev, image, inputs);
      return;
    }
  }
}

}  // namespace zelkor::atapi
