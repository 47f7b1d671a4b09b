// An image file named on the command line, and the revision search over what was loaded. The
// first fuzz byte picks the file's length (the bytes as they are, or padded to an accepted
// size, one with a tail below 1 KiB, or one that ends in a 16-byte trailer), the rest are its
// content, padded with 0xFF. The file is loaded as the program loads it; a loaded file must
// leave the revision that the search finds in its bytes in image 1's revision value.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/image_file.h"
#include "image/option_settings.h"
#include "image/stamped_area.h"

using namespace zelkor::image;

namespace {

std::filesystem::path ScratchFile() {
  char folder[] = "/tmp/zelkor-fuzz-image-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  static const std::filesystem::path kept = std::filesystem::path(folder);
  std::atexit([] { std::filesystem::remove_all(kept); });
  return kept / "image.bin";
}

std::size_t LengthFor(std::uint8_t choice, std::size_t contentSize) {
  switch (choice % 6) {
    case 0:
      return contentSize;  // mostly too short: the refusal
    case 1:
      return 128 * 1024;
    case 2:
      return 128 * 1024 + 1023;  // the tail below 1 KiB stays unread
    case 3:
      return kMinImageFileSize;  // a trailer is the only way in at this size
    case 4:
      return std::max(kMinImageFileSize, contentSize);
    default:
      return 320 * 1024;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::filesystem::path file = ScratchFile();
  static std::vector<std::uint8_t> bytes(kAreaSize, 0);
  const StampedArea area(bytes);

  const std::span<const std::uint8_t> content(data + 1, size - 1);
  std::vector<std::uint8_t> image(LengthFor(data[0], content.size()), 0xFF);
  std::copy_n(content.begin(), std::min(content.size(), image.size()), image.begin());
  // Choice 3 ends in the content's last 16 bytes, so the fuzzer can make them a trailer.
  if (data[0] % 6 == 3 && content.size() >= kTrailerLength && image.size() > content.size()) {
    std::copy(content.end() - kTrailerLength, content.end(), image.end() - kTrailerLength);
  }
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }

  OptionSettings settings;
  const ImageFileResult result = LoadImageFile(file, area, settings, nullptr);
  if (!result) return 0;
  if (result.bytesRead > image.size() || result.bytesRead < kMinImageFileSize) __builtin_trap();
  const RevisionScan scan = ScanImageForRevision(std::span(image).first(result.bytesRead));
  if (scan.found.has_value() != result.revisionFound) __builtin_trap();
  if (const auto revision = scan.written()) {
    const std::uint8_t* value = bytes.data() + ImageRevisionField(1).offset;
    if (std::memcmp(revision->data(), value, revision->size()) != 0) __builtin_trap();
  }
  if (scan.found && scan.recordOffset + 35 > result.bytesRead) __builtin_trap();
  return 0;
}
