/*
 * Copies one drive's whole flash into a file for zelkor-drives --dump. DumpFlash first checks the
 * drive number against the engine's count and checks that the target folder can be written, then
 * reads through EngineDrives::readFlash with progress lines on the error stream. It writes the
 * bytes with WriteFileAtomically and prints the size and a sha256sum-style line. After that come
 * the engine's note and, when ImageFileProblem objects to the size or ending, a note that zelkor
 * will not load the file as an image.
 */
#include "flash_dump.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "common/atomic_file.h"
#include "image/image_file.h"
#include "sha256.h"

namespace zelkor::drives {

namespace {

// Whether `zelkor FILE` loads an image of this size and ending; the reason when it does not.
std::string ImageFileProblem(std::span<const std::uint8_t> bytes) {
  // Anything past the image area is refused whatever its ending. Otherwise a printable last
  // kTrailerLength bytes or a whole KiB count found in kAcceptedImageKiB is enough: 262144 bytes
  // is 256 KiB and passes when 256 is listed there.
  if (bytes.size() > image::kImageAreaSize) return "it is larger than the program's image area";
  const bool trailer = bytes.size() >= image::kTrailerLength &&
                       std::all_of(bytes.end() - image::kTrailerLength, bytes.end(),
                                   [](std::uint8_t c) { return c >= 0x21 && c <= 0x7E; });
  const bool listed = bytes.size() % 1024 == 0 &&
                      std::find(image::kAcceptedImageKiB.begin(), image::kAcceptedImageKiB.end(),
                                bytes.size() / 1024) != image::kAcceptedImageKiB.end();
  if (!trailer && !listed) return "it is not 128, 256, 320, 512, 1024 or 2048 KiB long";
  return {};
}

}  // namespace

int DumpFlash(EngineDrives& drives, int index, const std::filesystem::path& file, std::ostream& out,
              std::ostream& errors) {
  const char* tool = "zelkor-drives: ";
  const int count = drives.count();
  if (index < 0 || index >= count) {
    errors << tool << "there is no drive " << index << ": the list has " << count
           << (count == 1 ? " drive" : " drives") << "; nothing was written\n";
    return 1;
  }
  // Refused before the drive is read: the read takes a while, and its result would be lost.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    errors << tool << "cannot write \"" << file.string() << "\": " << std::strerror(errno)
           << "; the drive was not read\n";
    return 1;
  }

  int shown = -1;
  // Percent 37 becomes step 30 and prints only when 30 exceeds the last step printed. Because
  // shown starts at -1, the first report of 0 % is printed.
  const ReadProgress progress = [&](int percent) {
    // Every tenth, so a log stays short and a terminal still sees the read move.
    const int step = percent / 10 * 10;
    if (step <= shown) return;
    shown = step;
    errors << tool << "reading drive " << index << ": " << step << " %\n" << std::flush;
  };
  const FlashCopy copy = drives.readFlash(index, progress);
  // An empty copy counts as a failure even when the engine gave no failure text, hence the
  // fallback wording.
  if (copy.bytes.empty()) {
    errors << tool << "drive " << index << ": its flash could not be read: "
           << (copy.failure.empty() ? "the drive gave no bytes" : copy.failure)
           << "; nothing was written\n";
    return 1;
  }
  try {
    tools::WriteFileAtomically(file, copy.bytes);
  } catch (const tools::FileRefusal& refusal) {
    errors << tool << refusal.what() << "; nothing was written\n";
    return 1;
  }
  out << "drive " << index << ": " << copy.bytes.size() << " bytes (" << copy.bytes.size() / 1024
      << " KiB) written to " << file.string() << "\n"
      << HexDigest(Sha256(copy.bytes)) << "  " << file.string() << "\n";
  // Notes follow the result and leave the exit status at 0.
  if (!copy.note.empty()) errors << tool << "note: " << copy.note << "\n";
  if (const std::string problem = ImageFileProblem(copy.bytes); !problem.empty()) {
    errors << tool << "note: zelkor will not take this file as an image: " << problem << "\n";
  }
  return 0;
}

}  // namespace zelkor::drives
