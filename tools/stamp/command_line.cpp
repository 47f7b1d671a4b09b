#include "command_line.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <ostream>

#include "elf_locator.h"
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

std::int64_t ParseInteger(const std::string& text, const std::string& option) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw UsageError(option + " needs a whole number, not \"" + text + "\"");
  }
  return value;
}

// "N=VALUE" with N in 1..4.
std::pair<int, std::string> ImageArgument(const std::string& text, const std::string& option) {
  const auto eq = text.find('=');
  if (eq == std::string::npos) throw UsageError(option + " needs N=VALUE (N = 1..4)");
  const std::int64_t n = ParseInteger(text.substr(0, eq), option);
  if (n < 1 || n > image::kMaxImages) {
    throw UsageError(option + ": image number " + std::to_string(n) + " is outside 1..4");
  }
  return {int(n) - 1, text.substr(eq + 1)};
}

// "T.K[=VALUE]" with table T in 1..4 and row K in 1..8; returns 0-based numbers.
std::pair<std::pair<int, int>, std::string> RowArgument(const std::string& text,
                                                        const std::string& option,
                                                        bool needsValue) {
  const auto eq = text.find('=');
  if (needsValue && eq == std::string::npos) throw UsageError(option + " needs T.K=VALUE");
  const std::string where = text.substr(0, eq);
  const auto dot = where.find('.');
  if (dot == std::string::npos) throw UsageError(option + " needs a row as TABLE.ROW, e.g. 1.2");
  const std::int64_t t = ParseInteger(where.substr(0, dot), option);
  const std::int64_t k = ParseInteger(where.substr(dot + 1), option);
  if (t < 1 || t > image::kConstraintTables || k < 1 || k > image::kRowsPerTable) {
    throw UsageError(option + ": row " + where + " does not exist (tables 1..4, rows 1..8)");
  }
  return {{int(t) - 1, int(k) - 1}, eq == std::string::npos ? "" : text.substr(eq + 1)};
}

Storage ParseStorage(const std::string& text) {
  if (text == "auto") return Storage::Auto;
  if (text == "plain") return Storage::Plain;
  if (text == "scrambled") return Storage::Scrambled;
  throw UsageError("--store takes auto, plain or scrambled, not \"" + text + "\"");
}

const image::OptionDigit* FindOption(std::string_view name) {
  for (const image::OptionDigit& option : image::kOptionDigits) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

void ParseStampArguments(const std::vector<std::string>& args, StampCommand& c) {
  StampRequest& r = c.request;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    std::optional<std::string> inlineValue;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = arg.substr(eq + 1);
      arg.resize(eq);
    }
    auto value = [&]() -> std::string {
      if (inlineValue) return *std::exchange(inlineValue, std::nullopt);
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    auto noValue = [&]() {
      if (inlineValue) throw UsageError(arg + " takes no value");
    };

    if (arg == "-o" || arg == "--output") {
      c.output = value();
    } else if (arg == "--banner") {
      r.banner = value();
    } else if (arg == "--marked-banner") {
      noValue();
      r.markedBanner = true;
    } else if (arg == "--no-marked-banner") {
      noValue();
      r.markedBanner = false;
    } else if (arg == "--tool-version") {
      r.toolVersion = value();
    } else if (arg == "--telephone") {
      r.telephone = value();
    } else if (arg == "--title") {
      r.title = value();
    } else if (arg == "--date") {
      r.stampDate = value();
    } else if (arg == "--station") {
      r.stationAddress = value();
    } else if (arg == "--model") {
      r.modelName = value();
    } else if (arg == "--block-size") {
      r.transferBlockSize = ParseInteger(value(), arg);
    } else if (arg == "--tray-cycles") {
      r.trayCycleCount = ParseInteger(value(), arg);
    } else if (arg == "--options") {
      r.optionDigits = value();
    } else if (arg == "--clear-rows") {
      noValue();
      r.clearRows = true;
    } else if (arg == "--placeholder") {
      r.rows[RowArgument(value(), arg, false).first].placeholder = true;
    } else if (arg == "--low" || arg == "--high" || arg == "--vendor" || arg == "--product") {
      auto [where, text] = RowArgument(value(), arg, true);
      RowEdit& edit = r.rows[where];
      (arg == "--low"      ? edit.low
       : arg == "--high"   ? edit.high
       : arg == "--vendor" ? edit.vendor
                           : edit.product) = text;
    } else if (arg == "--image") {
      auto [n, path] = ImageArgument(value(), arg);
      if (path.empty()) throw UsageError("--image needs N=FILE");
      c.imagePaths[std::size_t(n)] = path;
    } else if (arg == "--revision") {
      auto [n, revision] = ImageArgument(value(), arg);
      c.revisions[std::size_t(n)] = revision;
    } else if (arg == "--store") {
      auto [n, how] = ImageArgument(value(), arg);
      c.storage[std::size_t(n)] = ParseStorage(how);
    } else if (arg == "--key-file") {
      c.keyFile = value();
    } else if (const auto* option = FindOption(std::string_view(arg).substr(2));
               option != nullptr && arg.rfind("--", 0) == 0) {
      if (option->kind == image::OptionKind::Flag) {
        noValue();
        r.optionValues.emplace_back(option->id, 1);
      } else {
        r.optionValues.emplace_back(option->id, int(ParseInteger(value(), arg)));
      }
    } else if (const auto* negated = arg.rfind("--no-", 0) == 0
                                         ? FindOption(std::string_view(arg).substr(5))
                                         : nullptr;
               negated != nullptr && negated->kind == image::OptionKind::Flag) {
      noValue();
      r.optionValues.emplace_back(negated->id, 0);
    } else {
      throw UsageError("unknown option " + arg + "; see zelkor-stamp --help");
    }
  }
  if (positional.size() != 1) throw UsageError("stamp needs exactly one INPUT executable");
  c.input = positional.front();
  if (c.output.empty()) throw UsageError("stamp needs -o OUTPUT");
  for (int n = 0; n < image::kMaxImages; ++n) {
    if (!c.imagePaths[std::size_t(n)] &&
        (c.revisions[std::size_t(n)] || c.storage[std::size_t(n)])) {
      throw UsageError("--revision and --store for image " + std::to_string(n + 1) +
                       " need --image " + std::to_string(n + 1) + "=FILE");
    }
  }
}

void RunStamp(const StampCommand& c, std::ostream& out) {
  std::error_code error;
  if (fs::exists(c.output, error) && fs::equivalent(c.input, c.output, error)) {
    throw StampRefusal("the output must be a new file; the input stays untouched");
  }
  const InputFile input(c.input);
  // Refused from its headers before the whole file is read; found again in the bytes read, which
  // are what is written.
  std::vector<std::uint8_t> file;
  std::size_t offset = 0;
  try {
    LocateStampedArea(input);
    file = input.readAll();
    offset = LocateStampedArea(file);
  } catch (const StampRefusal& refusal) {
    throw StampRefusal("\"" + c.input.string() + "\" " + refusal.what());
  }
  const image::StampedArea area{std::span<std::uint8_t>(file).subspan(offset, image::kAreaSize)};

  StampRequest request = c.request;
  if (!request.stampDate) request.stampDate = TodayStampDate();
  if (!request.toolVersion) request.toolVersion = "v" ZELKOR_VERSION;
  bool anyImage = false;
  for (std::size_t n = 0; n < request.images.size(); ++n) {
    if (!c.imagePaths[n]) continue;
    anyImage = true;
    ImageInput input;
    input.source = c.imagePaths[n]->string();
    const InputFile imageFile(*c.imagePaths[n]);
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
    if (!anyImage) throw UsageError("--key-file needs the images (--image N=FILE)");
    const InputFile keyFile(*c.keyFile);
    if (keyFile.size() != image::kKeyAreaSize) {
      throw StampRefusal("the key file \"" + c.keyFile->string() + "\" has " +
                         std::to_string(keyFile.size()) + " bytes; it must have " +
                         std::to_string(image::kKeyAreaSize) + " (four key blocks)");
    }
    request.keys.emplace();
    keyFile.read(0, *request.keys);
  } else if (anyImage) {
    request.keys = RandomKeys();
  }

  const StampOutcome outcome = ApplyStamp(area, request);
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

void RunShow(const fs::path& path, bool json, std::ostream& out) {
  // Only the headers and the stamped area are read, however large the file.
  const InputFile file(path);
  std::vector<std::uint8_t> bytes(image::kAreaSize);
  std::size_t offset = 0;
  try {
    offset = LocateStampedArea(file);
  } catch (const StampRefusal& refusal) {
    throw StampRefusal("\"" + path.string() + "\" " + refusal.what());
  }
  file.read(offset, bytes);
  const image::StampedArea area{std::span<std::uint8_t>(bytes)};
  const ShowReport report = Describe(area, offset);
  out << (json ? FormatJson(report) : FormatText(report));
}

}  // namespace

Command ParseCommandLine(const std::vector<std::string>& args) {
  Command command;
  if (args.empty()) throw UsageError("no command; see zelkor-stamp --help");
  const std::string& verb = args.front();
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  auto wantsHelp = [&rest]() {
    return std::find_if(rest.begin(), rest.end(), [](const std::string& a) {
             return a == "--help" || a == "-h";
           }) != rest.end();
  };
  if (verb == "--help" || verb == "-h" || verb == "help") {
    command.kind = Command::Kind::Help;
  } else if (verb == "--version" || verb == "-V") {
    command.kind = Command::Kind::Version;
  } else if (verb == "stamp") {
    command.kind = wantsHelp() ? Command::Kind::Help : Command::Kind::Stamp;
    if (command.kind == Command::Kind::Stamp) ParseStampArguments(rest, command.stamp);
  } else if (verb == "show") {
    command.kind = wantsHelp() ? Command::Kind::Help : Command::Kind::Show;
    if (command.kind == Command::Kind::Help) return command;
    std::vector<std::string> paths;
    for (const std::string& a : rest) {
      if (a == "--json") {
        command.showJson = true;
      } else if (a.size() > 1 && a[0] == '-') {
        throw UsageError("unknown option " + a + " for show");
      } else {
        paths.push_back(a);
      }
    }
    if (paths.size() != 1) throw UsageError("show needs exactly one EXECUTABLE");
    command.showPath = paths.front();
  } else {
    throw UsageError("unknown command \"" + verb + "\"; see zelkor-stamp --help");
  }
  return command;
}

std::string VersionText() {
  return "zelkor-stamp " ZELKOR_VERSION "\n";
}

std::string HelpText() {
  std::string text =
      "Usage:\n"
      "  zelkor-stamp stamp INPUT -o OUTPUT [settings...]\n"
      "  zelkor-stamp show [--json] EXECUTABLE\n"
      "  zelkor-stamp --help | --version\n"
      "\n"
      "stamp writes a copy of the zelkor executable INPUT that carries one firmware release.\n"
      "INPUT is never changed; OUTPUT appears only when it is complete and keeps INPUT's mode.\n"
      "Settings not given keep their value in INPUT (the stamp date defaults to today, the\n"
      "tool version to this tool's).\n"
      "\n"
      "Texts:\n"
      "  --banner TEXT            author banner, up to 20 characters\n"
      "  --marked-banner          put \"*\" in banner character 20 (after-flash handshake)\n"
      "  --no-marked-banner       put \"]\" there instead of \"*\"\n"
      "  --tool-version TEXT      up to 12 characters\n"
      "  --telephone TEXT         up to 14 characters\n"
      "  --title TEXT             window title, up to 63 characters\n"
      "  --date TEXT              stamp date, YYYY/MM/DD\n"
      "  --station TEXT           stamping station address, up to 31 characters\n"
      "  --model TEXT             supported model name, up to 64 characters\n"
      "  --block-size N           transfer block size, 1..65536\n"
      "  --tray-cycles N          eject/load cycles after a flash, 0..99\n"
      "\n"
      "Options (digits of the option string):\n"
      "  --options DIGITS         all 32 digits at once; the settings below apply after it\n";
  for (const image::OptionDigit& option : image::kOptionDigits) {
    std::string head = "  --" + std::string(option.name);
    head += option.kind == image::OptionKind::Number ? " 0.." + std::to_string(option.maxValue)
                                                     : ", --no-" + std::string(option.name);
    if (head.size() < 27) head.resize(27, ' ');
    text += head + " " + std::string(option.summary) + "\n";
  }
  text +=
      "\n"
      "Constraint rows (table T = 1..4 goes with image T, row K = 1..8):\n"
      "  --clear-rows             make every row a placeholder first\n"
      "  --low T.K=REV            lowest admitted revision, up to 7 characters\n"
      "  --high T.K=REV           highest admitted revision, up to 7 characters\n"
      "  --vendor T.K=TEXT        vendor, up to 8 characters (blank-padded as drives report)\n"
      "  --product T.K=TEXT       product, up to 16 characters (blank-padded)\n"
      "  --placeholder T.K        make one row a placeholder\n"
      "\n"
      "Images (N = 1..4, without gaps; the image count follows them unless --image-count):\n"
      "  --image N=FILE           plain firmware image N\n"
      "  --revision N=REV         its new revision (default: the one found in the image)\n"
      "  --store N=auto|plain|scrambled\n"
      "                           auto: plain when the options select the port-level engine\n"
      "                           (and not the kernel driver), else scrambled; a release for\n"
      "                           the special model is stored plain\n"
      "  --key-file FILE          the four key blocks (4096 bytes); default: random\n"
      "Giving any image rebuilds the image table, the key area and the image area; without\n"
      "images they are kept as stored.\n"
      "\n"
      "show prints every field, the options by name, the constraint rows and the image table\n"
      "(with a guess whether each image's bytes look scrambled); --json for machines.\n"
      "\n"
      "Exit status: 0 done, 1 refused (nothing written), 2 command line not understood.\n";
  return text;
}

std::string TodayStampDate() {
  const std::time_t now = std::time(nullptr);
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
    const ssize_t n = ::getrandom(keys.data() + filled, keys.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw StampRefusal(std::string("no random key blocks: ") + std::strerror(errno));
    filled += static_cast<std::size_t>(n);
  }
  return keys;
}

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    const Command command = ParseCommandLine(args);
    switch (command.kind) {
      case Command::Kind::Help:
        out << HelpText();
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
