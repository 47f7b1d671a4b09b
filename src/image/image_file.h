#pragma once
// An image file named on the command line: it replaces the stamped images for this run, brings
// its own revision (found in its identification record) and is offered to every drive.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "image/option_settings.h"
#include "image/stamped_area.h"

namespace zelkor::image {

// Sizes in KiB that an image file without a text trailer may have.
inline constexpr std::array<std::size_t, 6> kAcceptedImageKiB{128, 256, 320, 512, 1024, 2048};
inline constexpr std::size_t kTrailerLength = 16;
// The shortest image file taken, trailer or not.
inline constexpr std::size_t kMinImageFileSize = 65536;

enum class ImageFileStatus : std::uint8_t {
  Loaded,
  CannotOpen,  // the file could not be opened or read
  WrongSize,   // no text trailer and a size not in the list, or larger than the image area
};

struct ImageFileResult {
  ImageFileStatus status = ImageFileStatus::CannotOpen;
  std::size_t bytesRead = 0;
  bool revisionFound = false;
  std::string diagnostic;  // the line written to the diagnostic stream on failure
  explicit operator bool() const { return status == ImageFileStatus::Loaded; }
};

// Loads `path` as image 1: ImageCount 1 and ExternalImageLoaded; the number of bytes read over
// image 1's size value and 0 over its start value; the bytes into the image area from ImageBase;
// FindRevisionInImage over the bytes read; ResetConstraintTables. A file without a printable
// 16-byte trailer must be 128, 256, 320, 512, 1024 or 2048 KiB long (a tail below 1 KiB is not
// read); a file with one is read whole. A file larger than the image area is refused. On
// failure the caller ends the program without a message box; one line goes to `diagnostics`
// (when not null) so that the reason is not lost.
ImageFileResult LoadImageFile(const std::filesystem::path& path, const StampedArea& area,
                              OptionSettings& settings, std::ostream* diagnostics);

// The identification record that a firmware image carries: a standard INQUIRY response
// (pattern A: 05 80 00 {32|31|21} {1F|5B|8B}) or a short form (pattern B: 80 00 32 33).
struct RevisionScan {
  std::optional<std::array<char, 4>> found;        // the revision where the scan stopped
  std::optional<std::array<char, 4>> lastSkipped;  // last pattern-A hit that the rules skipped
  std::size_t recordOffset = 0;                    // offset of the found record's byte 0
  // What ends up in the revision value: the found one, else the last skipped one.
  std::optional<std::array<char, 4>> written() const { return found ? found : lastSkipped; }
};

// Scans `image` (the bytes loaded, nothing beyond). A pattern-A hit is skipped when its
// revision starts with "0", when its product and vendor text reads "BOOT", or when the last
// three revision characters form an integer; records whose revision would lie past the end of
// `image` are not hits.
RevisionScan ScanImageForRevision(std::span<const std::uint8_t> image);

// Scans the first `length` bytes of the image area (at most the area) and writes the revision
// found, or of the last skipped hit, over the first 4 bytes of image 1's revision value.
// Returns whether a revision was found.
bool FindRevisionInImage(const StampedArea& area, std::size_t length);

// Turns every row that does not start with "#" into a placeholder: "#FLSH" with the table and
// row number (0-based) as low bound, "#" in the other three fields.
void ResetConstraintTables(const StampedArea& area);

}  // namespace zelkor::image
