/*
 * Loads a firmware file named on the command line into the stamped area's image region as image 1
 * and looks for its revision. LoadImageFile checks the size against the area, a minimum, and
 * either a printable trailer or a list of accepted KiB sizes. It then rewrites image 1's start and
 * size fields and reads the bytes. After that, FindRevisionInImage scans them with
 * ScanImageForRevision and writes any revision into image 1's field, and ResetConstraintTables
 * turns every constraint row into a placeholder. Each failure returns a status and a diagnostic,
 * which also goes to the stream when one is given.
 */
#include "image/image_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>

#include "image/trim.h"

namespace zelkor::image {

namespace {

// Space does not count as printable here: only '!' (0x21) through '~' (0x7E).
bool IsPrintable(std::uint8_t c) {
  return c >= 0x21 && c <= 0x7E;
}

// Whether `text` reads as a whole decimal integer (an optional sign, then digits).
bool IsInteger(std::string_view text) {
  // "-12" and "123" count as integers; an empty text or a lone sign does not.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::array<char, 4> FourChars(const std::uint8_t* p) {
  return {char(p[0]), char(p[1]), char(p[2]), char(p[3])};
}

}  // namespace

RevisionScan ScanImageForRevision(std::span<const std::uint8_t> image) {
  RevisionScan scan;
  const std::uint8_t* I = image.data();
  const std::size_t length = image.size();
  // n is the index just past a five-byte window I[n-5..n-1]. An image shorter than five bytes is
  // never scanned.
  for (std::size_t n = 5; n <= length; ++n) {
    const bool patternA = I[n - 5] == 0x05 && I[n - 4] == 0x80 && I[n - 3] == 0x00 &&
                          (I[n - 2] == 0x32 || I[n - 2] == 0x31 || I[n - 2] == 0x21) &&
                          (I[n - 1] == 0x1F || I[n - 1] == 0x5B || I[n - 1] == 0x8B);
    if (patternA) {
      // A pattern A record reads up to I[n+30], so it needs n+31 bytes. For example, at n =
      // length-30 the match is ignored and the scan moves on.
      if (n + 31 > length) continue;  // its revision would lie past the loaded bytes
      const std::array<char, 4> revision = FourChars(I + n + 27);
      // Product (INQUIRY bytes 16..31) followed by vendor (bytes 8..15), up to the first NUL.
      std::string text(reinterpret_cast<const char*>(I + n + 11), 16);
      text.append(reinterpret_cast<const char*>(I + n + 3), 8);
      text.resize(std::min(text.size(), text.find('\0')));
      // A record is passed over when its revision starts with '0', its text trims to BOOT, or its
      // last three characters read as an integer. For example, "Z123" is skipped but "ZA12" is
      // not. The last one skipped is kept in lastSkipped.
      const bool skip = revision[0] == '0' || TrimBlanksAndControls(text) == "BOOT" ||
                        IsInteger(std::string_view(revision.data() + 1, 3));
      if (skip) {
        scan.lastSkipped = revision;
        continue;
      }
      scan.found = revision;
      scan.recordOffset = n - 5;
      return scan;
    }
    const bool patternB =
        I[n - 5] == 0x80 && I[n - 4] == 0x00 && I[n - 3] == 0x32 && I[n - 2] == 0x33;
    // Pattern B is tried at the same n only when A did not match, and its revision lies one byte
    // earlier than A's.
    if (patternB && n + 30 <= length) {
      scan.found = FourChars(I + n + 26);
      scan.recordOffset = n - 5;
      return scan;
    }
  }
  return scan;
}

bool FindRevisionInImage(const StampedArea& area, std::size_t length) {
  // The scan never reads past the image area, even when the caller passes a longer length.
  const auto loaded = area.imageArea().first(std::min(length, kImageAreaSize));
  const RevisionScan scan = ScanImageForRevision(loaded);
  // Whatever written() yields is copied into image 1's revision field, while the return value
  // depends only on found.
  if (const auto revision = scan.written()) {
    std::copy(revision->begin(), revision->end(),
              area.block().begin() + std::ptrdiff_t(ImageRevisionField(1).offset));
  }
  return scan.found.has_value();
}

void ResetConstraintTables(const StampedArea& area) {
  for (int t = 0; t < kConstraintTables; ++t) {
    for (int k = 0; k < kRowsPerTable; ++k) {
      // Rows already starting with '#' are left alone. The others become placeholders named #FLSH
      // plus their table and row numbers, so table 1, row 2 gives "#FLSH12".
      if (area.block()[RowLowField(t, k).offset] == '#') continue;
      char low[16];
      std::snprintf(low, sizeof low, "#FLSH%d%d", t, k);
      area.setRow(t, k, {low, "#", "#", "#"});
    }
  }
}

ImageFileResult LoadImageFile(const std::filesystem::path& path, const StampedArea& area,
                              OptionSettings& settings, std::ostream* diagnostics) {
  ImageFileResult result;
  auto fail = [&](ImageFileStatus status, const std::string& why) {
    result.status = status;
    result.diagnostic = "zelkor: image file \"" + path.string() + "\" " + why;
    if (diagnostics != nullptr) *diagnostics << result.diagnostic << '\n';
    return result;
  };

  std::ifstream file(path, std::ios::binary);
  if (!file) return fail(ImageFileStatus::CannotOpen, "cannot be opened");
  // These are set before any size check, so a file that opens but is then rejected still leaves
  // the settings marked as holding one external image.
  settings.ImageCount = 1;
  settings.ExternalImageLoaded = true;

  file.seekg(0, std::ios::end);
  const std::streamoff end = file.tellg();
  if (!file || end < 0) return fail(ImageFileStatus::CannotOpen, "cannot be read");
  const auto length = static_cast<std::size_t>(end);
  if (length > kImageAreaSize) {
    return fail(ImageFileStatus::WrongSize, "has " + std::to_string(length) +
                                                " bytes, more than the image area holds (" +
                                                std::to_string(kImageAreaSize) + ")");
  }
  // Nothing shorter is firmware: the drive keeps its boot code at the start of its flash, and
  // a few bytes written there leave it unable to start.
  if (length < kMinImageFileSize) {
    return fail(ImageFileStatus::WrongSize, "has " + std::to_string(length) +
                                                " bytes; a firmware image has at least " +
                                                std::to_string(kMinImageFileSize));
  }
  bool trailer = false;
  // A file ending in kTrailerLength printable bytes is loaded at its exact length. Otherwise its
  // length, rounded down to whole KiB, must be one of the accepted sizes.
  if (length >= kTrailerLength) {
    std::array<char, kTrailerLength> last{};
    file.seekg(static_cast<std::streamoff>(length - kTrailerLength));
    if (!file.read(last.data(), last.size())) {
      return fail(ImageFileStatus::CannotOpen, "cannot be read");
    }
    trailer = std::all_of(last.begin(), last.end(),
                          [](char c) { return IsPrintable(static_cast<std::uint8_t>(c)); });
  }

  std::size_t count = length;
  if (!trailer) {
    const std::size_t kib = length / 1024;
    if (std::find(kAcceptedImageKiB.begin(), kAcceptedImageKiB.end(), kib) ==
        kAcceptedImageKiB.end()) {
      return fail(ImageFileStatus::WrongSize,
                  "has " + std::to_string(length) +
                      " bytes; without a 16-character text trailer an image must be 128, 256, "
                      "320, 512, 1024 or 2048 KiB long");
    }
    // Bytes past the last whole KiB are dropped. For example, a 262150-byte file without a trailer
    // counts as 256 KiB and loads 262144 bytes.
    count = kib * 1024;
  }

  // Image 1 is what was read, from the start of the area: a tail left unread must not be
  // flashed from whatever the area held before, nor the file taken from a stamped start offset.
  char sizeText[32];
  // The size is written as ten zero-padded digits, so 262144 becomes "0000262144".
  std::snprintf(sizeText, sizeof sizeText, "%010ld", static_cast<long>(count));
  area.setText(ImageSizeField(1), sizeText);
  area.setText(ImageStartField(1), "0000000000");

  // The earlier seek or trailer read may have left state flags set, so they are cleared before
  // rewinding to read from the start.
  file.clear();
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(area.imageBase()), static_cast<std::streamsize>(count))) {
    return fail(ImageFileStatus::CannotOpen, "cannot be read");
  }
  result.status = ImageFileStatus::Loaded;
  result.bytesRead = count;
  // The revision is searched only in the bytes actually loaded, and the constraint tables are
  // reset whether or not a revision was found.
  result.revisionFound = FindRevisionInImage(area, count);
  ResetConstraintTables(area);
  return result;
}

}  // namespace zelkor::image
