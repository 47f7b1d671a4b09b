// The tool's two commands, and the tool as a whole: parse, run, and end with the documented
// exit status.
#include "stamp_tool.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <ostream>

#include "area_locator.h"
#include "command_line.h"
#include "file_io.h"
#include "image/stamped_area.h"
#include "report.h"
#include "stamp_error.h"

#ifndef ZELKOR_VERSION
#define ZELKOR_VERSION "0.0.0"
#endif

namespace zelkor::stamp {

namespace fs = std::filesystem;

namespace {

// Stamps a copy of the input into a new output file, and writes nothing unless every check passes.
void RunStamp(const StampCommand& c, std::ostream& out) {
  std::error_code error;
  // exists is checked first because equivalent fails on a missing path; with the error_code
  // overloads, a failure just makes the condition false, so no refusal happens.
  if (fs::exists(c.output, error) && fs::equivalent(c.input, c.output, error)) {
    throw StampRefusal("the output must be a new file; the input stays untouched");
  }
  const InputFile input(c.input);
  // Refused from its headers before the whole file is read; found again in the bytes read, which
  // are what is written.
  std::vector<std::uint8_t> file;
  std::size_t offset = 0;
  try {
    // The first pass runs on the unread file, so a wrong executable is refused from its headers
    // before the whole file is loaded.
    LocateStampedArea(input);
    file = input.readAll();
    // Locating again in the loaded bytes ties the offset to the buffer that will be written.
    offset = LocateStampedArea(file).offset;
  } catch (const StampRefusal& refusal) {
    // Puts the input path in front of the locator's message.
    throw StampRefusal("\"" + c.input.string() + "\" " + refusal.what());
  }
  // The area is a view into the file buffer, so every edit ApplyStamp makes lands in the bytes
  // written below.
  const image::StampedArea area{std::span<std::uint8_t>(file).subspan(offset, image::kAreaSize)};

  StampRequest request = c.request;
  // The date and tool version default to today and this build's version when they are not given.
  if (!request.stampDate) request.stampDate = TodayStampDate();
  if (!request.toolVersion) request.toolVersion = "v" ZELKOR_VERSION;
  bool anyImage = false;
  for (std::size_t n = 0; n < request.images.size(); ++n) {
    if (!c.imagePaths[n]) continue;
    anyImage = true;
    ImageInput input;
    input.source = c.imagePaths[n]->string();
    const InputFile imageFile(*c.imagePaths[n]);
    // The size is checked before reading, so an oversized image is refused without loading it.
    if (imageFile.size() > image::kImageAreaSize) {
      throw StampRefusal("image " + std::to_string(n + 1) + " (" + input.source + ") has " +
                         std::to_string(imageFile.size()) + " bytes; the image area holds " +
                         std::to_string(image::kImageAreaSize));
    }
    input.bytes = imageFile.readAll();
    input.revision = c.revisions[n];
    input.storage = c.storage[n].value_or(Storage::Auto);
    request.images[n] = std::move(input);
  }
  if (c.keyFile) {
    // A key file without images is a usage error, exit status 2, not a refusal.
    if (!anyImage) throw UsageError("--key-file needs the images (--image N=FILE)");
    const InputFile keyFile(*c.keyFile);
    // The key file must fill the key area exactly: no shorter, no longer.
    if (keyFile.size() != image::kKeyAreaSize) {
      throw StampRefusal("the key file \"" + c.keyFile->string() + "\" has " +
                         std::to_string(keyFile.size()) + " bytes; it must have " +
                         std::to_string(image::kKeyAreaSize) + " (four key blocks)");
    }
    request.keys.emplace();
    keyFile.read(0, *request.keys);
  } else if (anyImage) {
    // Random keys are drawn only when images are given; without images the keys stay unset and the
    // key area is not touched.
    request.keys = RandomKeys();
  }

  const StampOutcome outcome = ApplyStamp(area, request);
  // Reached only when ApplyStamp did not throw; the output gets the input's permissions.
  WriteFileAtomically(c.output, file, input.permissions());

  out << "zelkor-stamp: wrote " << c.output.string() << " (image count " << outcome.imageCount
      << ")\n";
  for (const StampedImage& image : outcome.images) {
    out << "  image " << image.number << ": " << image.size << " bytes at " << image.start
        << ", revision \"" << image.revision << "\", stored "
        << (image.scrambled ? "scrambled" : "plain") << '\n';
  }
  if (!anyImage) out << "  images, key blocks and image area kept as they were\n";
}

// Reads just kAreaSize bytes at the located offset, then formats the report as JSON or text.
void RunShow(const fs::path& path, bool json, std::ostream& out) {
  // Only the headers and the stamped area are read, however large the file.
  const InputFile file(path);
  std::vector<std::uint8_t> bytes(image::kAreaSize);
  StampedAreaLocation location;
  try {
    location = LocateStampedArea(file);
  } catch (const StampRefusal& refusal) {
    throw StampRefusal("\"" + path.string() + "\" " + refusal.what());
  }
  file.read(location.offset, bytes);
  const image::StampedArea area{std::span<std::uint8_t>(bytes)};
  ShowReport report = Describe(area, location.offset);
  report.executableFormat = FormatName(location.format);
  out << (json ? FormatJson(report) : FormatText(report));
}
}  // namespace

std::string TodayStampDate() {
  const std::time_t now = std::time(nullptr);
  // Uses local time, so the date follows the machine's time zone; the 16-byte buffer holds the 10
  // characters plus NUL.
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y/%m/%d", &local);
  return text;
}

std::array<std::uint8_t, image::kKeyAreaSize> RandomKeys() {
  std::array<std::uint8_t, image::kKeyAreaSize> keys{};
  std::size_t filled = 0;
  while (filled < keys.size()) {
    // getrandom may fill fewer bytes than asked, so the loop continues from the filled count; an
    // interruption by a signal just retries.
    const ssize_t n = ::getrandom(keys.data() + filled, keys.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw StampRefusal(std::string("no random key blocks: ") + std::strerror(errno));
    filled += static_cast<std::size_t>(n);
  }
  return keys;
}

// Usage errors give status 2 and refusals give 1; any other exception passes on to the caller.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    const Command command = ParseCommandLine(args);
    switch (command.kind) {
      case Command::Kind::Help:
        out << command.helpText;
        break;
      case Command::Kind::Version:
        out << VersionText();
        break;
      case Command::Kind::Stamp:
        RunStamp(command.stamp, out);
        break;
      case Command::Kind::Show:
        RunShow(command.showPath, command.showJson, out);
        break;
    }
    return 0;
  } catch (const UsageError& error) {
    err << "zelkor-stamp: " << error.what() << '\n';
    return 2;
  } catch (const StampRefusal& refusal) {
    err << "zelkor-stamp: " << refusal.what() << '\n';
    return 1;
  }
}

}  // namespace zelkor::stamp
