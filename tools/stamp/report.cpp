#include "report.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "image/image_location.h"
#include "image/scramble.h"

namespace zelkor::stamp {

using image::StampedArea;

ScrambleGuess GuessScrambled(std::span<const std::uint8_t> bytes,
                             std::span<const std::uint8_t, image::kKeyBlockSize> key,
                             std::int32_t revisionSum) {
  if (bytes.size() < image::kMinScrambledImageSize) return ScrambleGuess::TooShort;
  int storedAgrees = 0;
  int plainAgrees = 0;
  for (int i = 0; i < image::kScrambleSlices; ++i) {
    const std::size_t p = image::ScramblePosition(bytes.size(), key, i);
    const std::uint8_t mask = image::ScrambleMask(key, revisionSum, i);
    if (mask == 0) continue;
    const std::uint8_t stored = bytes[p];
    const std::uint8_t unscrambled = stored ^ mask;
    for (std::size_t q : {p - 1, p + 1}) {
      if (p == 0 && q == p - 1) continue;
      if (q >= bytes.size()) continue;
      storedAgrees += stored == bytes[q];
      plainAgrees += unscrambled == bytes[q];
    }
  }
  constexpr int kEnough = 16;
  if (plainAgrees >= kEnough && plainAgrees > 2 * storedAgrees) return ScrambleGuess::Scrambled;
  if (storedAgrees >= kEnough && storedAgrees > 2 * plainAgrees) return ScrambleGuess::Plain;
  return ScrambleGuess::Unclear;
}

const char* ToString(ScrambleGuess guess) {
  switch (guess) {
    case ScrambleGuess::Scrambled:
      return "scrambled";
    case ScrambleGuess::Plain:
      return "plain";
    case ScrambleGuess::Unclear:
      return "unclear";
    case ScrambleGuess::TooShort:
      return "too short to scramble";
  }
  return "unclear";
}

ShowReport Describe(const StampedArea& area, std::size_t sectionOffset) {
  namespace f = image::field;
  ShowReport r;
  r.sectionOffset = sectionOffset;
  r.banner = area.text(f::kBanner);
  r.toolVersion = area.text(f::kToolVersion);
  r.telephone = area.text(f::kTelephone);
  r.title = area.text(f::kTitle);
  r.stampDate = area.text(f::kStampDate);
  r.stationAddress = area.text(f::kStationAddress);
  r.modelName = area.text(f::kModelName);
  r.transferBlockSize = area.text(f::kTransferBlockSize);
  r.trayCycleCount = area.text(f::kTrayCycleCount);
  r.optionText = area.optionText();
  r.settings.MarkedBanner = area.block()[image::kBannerMarkOffset] == image::kBannerMark;
  try {
    image::DecodeStampedValues(area, r.settings);
  } catch (const image::ConversionError& error) {
    r.decodeError = error.what();
  }
  r.settings.ConstraintLongForm = image::DetectConstraintLongForm(area);
  if (r.settings.UseKernelDriver) {
    r.engine = "kernel-driver";
  } else if (r.settings.UsePortDriver) {
    r.engine = "port";
  } else {
    r.engine = "atapi";
  }
  r.workerUnscrambles = r.engine != "port";

  for (int t = 0; t < image::kConstraintTables; ++t) {
    for (int k = 0; k < image::kRowsPerTable; ++k) {
      r.rows[std::size_t(t)][std::size_t(k)] = area.row(t, k);
    }
  }
  for (int n = 1; n <= image::kMaxImages; ++n) {
    ImageReport& image = r.images[std::size_t(n - 1)];
    image.number = n;
    image.inUse = n <= r.settings.ImageCount;
    image.startText = area.text(image::ImageStartField(n));
    image.sizeText = area.text(image::ImageSizeField(n));
    image.revision = area.text(image::ImageRevisionField(n));
    try {
      image.start = image::StampedNumber(image.startText, "start");
      image.size = image::StampedNumber(image.sizeText, "size");
    } catch (const image::ConversionError&) {
      continue;
    }
    image.insideArea = *image.start >= 0 && *image.size >= 0 &&
                       *image.start + *image.size <= std::int64_t{image::kImageAreaSize};
    if (image.insideArea && *image.size > 0) {
      image.looks = GuessScrambled(
          area.imageArea().subspan(std::size_t(*image.start), std::size_t(*image.size)),
          area.keyBlock(n), image::RevisionSum(image.revision));
    }
  }
  r.keysAllZero = std::all_of(area.keyArea().begin(), area.keyArea().end(),
                              [](std::uint8_t b) { return b == 0; });
  if (!r.decodeError) {
    if (const auto problem = image::ValidateStampedArea(area, r.settings)) {
      r.startupProblem = problem->detail;
    }
  }
  return r;
}

namespace {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string SettingText(const image::OptionDigit& option, int value) {
  if (option.kind == image::OptionKind::Flag) return value != 0 ? "on" : "off";
  return std::to_string(value);
}

std::string EngineText(const ShowReport& r) {
  if (r.engine == "kernel-driver") return "kernel driver (the worker unscrambles the images)";
  if (r.engine == "port") return "port-level (images are flashed as stored)";
  return "ATAPI (the worker unscrambles the images, except for the special model)";
}

}  // namespace

std::string FormatText(const ShowReport& r) {
  std::ostringstream out;
  char offset[32];
  std::snprintf(offset, sizeof offset, "0x%zx", r.sectionOffset);
  auto line = [&out](const char* label, const std::string& value) {
    char head[32];
    std::snprintf(head, sizeof head, "%-20s", label);
    out << head << value << '\n';
  };
  line("Stamped area", std::string("at file offset ") + offset);
  line("Banner", Quoted(r.banner) + (r.settings.MarkedBanner ? "  (marked)" : "  (not marked)"));
  line("Tool version", Quoted(r.toolVersion));
  line("Telephone", Quoted(r.telephone));
  line("Title", Quoted(r.title));
  line("Stamp date", Quoted(r.stampDate));
  line("Station address", Quoted(r.stationAddress));
  line("Model name", Quoted(r.modelName));
  line("Transfer block", Quoted(r.transferBlockSize));
  line("Tray cycles", Quoted(r.trayCycleCount));
  line("Options", Quoted(r.optionText));
  if (r.decodeError) line("Decoding fails", *r.decodeError);
  for (const image::OptionDigit& option : image::kOptionDigits) {
    std::string entry = "  " + std::string(option.name);
    entry.resize(std::max<std::size_t>(entry.size() + 1, 27), ' ');
    entry += "digit " + std::to_string(option.digit);
    entry.resize(std::max<std::size_t>(entry.size() + 1, 37), ' ');
    entry += std::string(option.setting);
    entry.resize(std::max<std::size_t>(entry.size() + 1, 66), ' ');
    out << entry << SettingText(option, image::OptionValue(r.settings, option.id)) << '\n';
  }
  line("Engine", EngineText(r));
  line("Long revision form", r.settings.ConstraintLongForm ? "yes" : "no");
  out << "Constraint tables\n";
  for (int t = 0; t < image::kConstraintTables; ++t) {
    for (int k = 0; k < image::kRowsPerTable; ++k) {
      const image::ConstraintRow& row = r.rows[std::size_t(t)][std::size_t(k)];
      out << "  " << t + 1 << "." << k + 1 << "  ";
      if (row.isPlaceholder()) {
        out << "placeholder " << Quoted(row.low) << '\n';
      } else {
        out << Quoted(row.low) << " .. " << Quoted(row.high) << "  vendor " << Quoted(row.vendor)
            << "  product " << Quoted(row.product) << '\n';
      }
    }
  }
  out << "Images (image count " << r.settings.ImageCount << ")\n";
  for (const ImageReport& image : r.images) {
    out << "  " << image.number << (image.inUse ? "  in use " : "  unused ") << " start "
        << image.startText << "  size " << image.sizeText << "  revision "
        << Quoted(image.revision);
    if (!image.start || !image.size) {
      out << "  (start or size is not a number)";
    } else if (!image.insideArea) {
      out << "  (outside the image area)";
    } else if (image.looks) {
      out << "  looks " << ToString(*image.looks);
    }
    out << '\n';
  }
  line("Key area", r.keysAllZero ? "all zero" : "set");
  if (r.settings.ImageCount == 0 && !r.decodeError) {
    line("Note", "image count 0: the program reports that it carries no firmware");
  }
  if (r.startupProblem) line("Start-up refuses", *r.startupProblem);
  return out.str();
}

namespace {

bool ValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    if (c >= 0x80) {
      if ((c >> 5) == 0x6) {
        extra = 1;
      } else if ((c >> 4) == 0xE) {
        extra = 2;
      } else if ((c >> 3) == 0x1E) {
        extra = 3;
      } else {
        return false;
      }
    }
    if (i + extra >= s.size() && extra > 0) return false;
    for (std::size_t j = 1; j <= extra; ++j) {
      if ((static_cast<unsigned char>(s[i + j]) >> 6) != 0x2) return false;
    }
    i += extra + 1;
  }
  return true;
}

// A JSON string. Texts that are not UTF-8 (a stamped block may hold single-byte code pages)
// show each byte above 0x7F as the code point of the same value.
std::string JsonString(const std::string& s) {
  const bool utf8 = ValidUtf8(s);
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || (c >= 0x80 && !utf8)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace

std::string FormatJson(const ShowReport& r) {
  std::ostringstream out;
  auto field = [&out](const char* key, const std::string& json, bool last = false) {
    out << "  " << JsonString(key) << ": " << json << (last ? "\n" : ",\n");
  };
  auto boolean = [](bool b) { return std::string(b ? "true" : "false"); };
  out << "{\n";
  field("section_offset", std::to_string(r.sectionOffset));
  field("banner", JsonString(r.banner));
  field("marked_banner", boolean(r.settings.MarkedBanner));
  field("tool_version", JsonString(r.toolVersion));
  field("telephone", JsonString(r.telephone));
  field("title", JsonString(r.title));
  field("stamp_date", JsonString(r.stampDate));
  field("station_address", JsonString(r.stationAddress));
  field("model_name", JsonString(r.modelName));
  field("transfer_block_size", JsonString(r.transferBlockSize));
  field("tray_cycle_count", JsonString(r.trayCycleCount));
  field("options", JsonString(r.optionText));
  field("decode_error", r.decodeError ? JsonString(*r.decodeError) : "null");
  std::string settings = "{";
  for (const image::OptionDigit& option : image::kOptionDigits) {
    if (settings.size() > 1) settings += ", ";
    const int value = image::OptionValue(r.settings, option.id);
    settings +=
        JsonString(std::string(option.name)) + ": " +
        (option.kind == image::OptionKind::Flag ? boolean(value != 0) : std::to_string(value));
  }
  field("settings", settings + "}");
  field("engine", JsonString(r.engine));
  field("worker_unscrambles", boolean(r.workerUnscrambles));
  field("constraint_long_form", boolean(r.settings.ConstraintLongForm));
  std::string tables = "[";
  for (int t = 0; t < image::kConstraintTables; ++t) {
    tables += t == 0 ? "\n    [" : ",\n    [";
    for (int k = 0; k < image::kRowsPerTable; ++k) {
      const image::ConstraintRow& row = r.rows[std::size_t(t)][std::size_t(k)];
      tables += std::string(k == 0 ? "" : ", ") + "{\"low\": " + JsonString(row.low) +
                ", \"high\": " + JsonString(row.high) + ", \"vendor\": " + JsonString(row.vendor) +
                ", \"product\": " + JsonString(row.product) +
                ", \"placeholder\": " + boolean(row.isPlaceholder()) + "}";
    }
    tables += "]";
  }
  field("tables", tables + "\n  ]");
  std::string images = "[";
  for (const ImageReport& image : r.images) {
    images += std::string(image.number == 1 ? "\n    " : ",\n    ") +
              "{\"number\": " + std::to_string(image.number) +
              ", \"in_use\": " + boolean(image.inUse) +
              ", \"start\": " + (image.start ? std::to_string(*image.start) : "null") +
              ", \"size\": " + (image.size ? std::to_string(*image.size) : "null") +
              ", \"revision\": " + JsonString(image.revision) +
              ", \"inside_area\": " + boolean(image.insideArea) +
              ", \"looks\": " + (image.looks ? JsonString(ToString(*image.looks)) : "null") + "}";
  }
  field("images", images + "\n  ]");
  field("keys_all_zero", boolean(r.keysAllZero));
  field("startup_problem", r.startupProblem ? JsonString(*r.startupProblem) : "null", true);
  out << "}\n";
  return out.str();
}

}  // namespace zelkor::stamp
