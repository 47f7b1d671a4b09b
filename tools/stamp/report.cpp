/*
 * Builds what the `show` command reports about a stamped area and renders it as aligned text or as
 * JSON. Describe reads every text field and decodes the option settings, keeping a conversion
 * error instead of throwing it, so a damaged block still gets a full report. It picks the engine
 * from the driver flags, copies the constraint rows, and for each image slot parses start and
 * size; when an image lies inside the image area, it guesses whether the image is stored
 * scrambled. The caller fills executableFormat after Describe, and FormatText and FormatJson only
 * read the finished ShowReport.
 */
#include "report.h"

#include <nlohmann/json.hpp>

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
  // The stamper refuses to scramble an image shorter than kMinScrambledImageSize, so such an image
  // is reported as too short and none of its bytes are sampled.
  if (bytes.size() < image::kMinScrambledImageSize) return ScrambleGuess::TooShort;
  int storedAgrees = 0;
  int plainAgrees = 0;
  for (int i = 0; i < image::kScrambleSlices; ++i) {
    // Each slice uses the same position and mask as scrambling, so exactly one sampled byte per
    // slice could have been changed by the scramble.
    const std::size_t p = image::ScramblePosition(bytes.size(), key, i);
    const std::uint8_t mask = image::ScrambleMask(key, revisionSum, i);
    // A zero mask leaves the byte as it was, so the stored and unscrambled values are equal and
    // the slice tells nothing.
    if (mask == 0) continue;
    const std::uint8_t stored = bytes[p];
    const std::uint8_t unscrambled = stored ^ mask;
    // Both neighbours are compared, and each match adds one vote, either to the byte as stored or
    // to the byte after the mask is undone.
    for (std::size_t q : {p - 1, p + 1}) {
      // At p == 0, p - 1 wraps to the largest size_t, so the left neighbour is skipped here; at
      // the last byte, p + 1 fails the bound check below.
      if (p == 0 && q == p - 1) continue;
      if (q >= bytes.size()) continue;
      storedAgrees += stored == bytes[q];
      plainAgrees += unscrambled == bytes[q];
    }
  }
  // A verdict needs at least 16 votes and more than twice the other side: plain 20 against stored
  // 9 gives Scrambled, and plain 20 against stored 11 gives Unclear.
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
  // Reached only for a value outside the four enumerators.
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
  // Reads the raw block byte, not the banner text.
  r.settings.MarkedBanner = area.block()[image::kBannerMarkOffset] == image::kBannerMark;
  // A conversion error is stored in decodeError and the report goes on; from here on, settings may
  // be only partly filled.
  try {
    image::DecodeStampedValues(area, r.settings);
  } catch (const image::ConversionError& error) {
    r.decodeError = error.what();
  }
  // Runs whether or not decoding succeeded.
  r.settings.ConstraintLongForm = image::DetectConstraintLongForm(area);
  // The kernel driver wins when both driver flags are set, which matches PortEngineSelected in the
  // stamper, where the port engine also needs the kernel flag off.
  if (r.settings.UseKernelDriver) {
    r.engine = "kernel-driver";
  } else if (r.settings.UsePortDriver) {
    r.engine = "port";
  } else {
    r.engine = "atapi";
  }
  // Only the port engine flashes images as stored; the other two unscramble in the worker.
  r.workerUnscrambles = r.engine != "port";

  for (int t = 0; t < image::kConstraintTables; ++t) {
    for (int k = 0; k < image::kRowsPerTable; ++k) {
      r.rows[std::size_t(t)][std::size_t(k)] = area.row(t, k);
    }
  }
  // Slots are numbered from 1 but stored from index 0.
  for (int n = 1; n <= image::kMaxImages; ++n) {
    ImageReport& image = r.images[std::size_t(n - 1)];
    image.number = n;
    image.inUse = n <= r.settings.ImageCount;
    image.startText = area.text(image::ImageStartField(n));
    image.sizeText = area.text(image::ImageSizeField(n));
    image.revision = area.text(image::ImageRevisionField(n));
    // If start parses and size does not, start stays set and size stays absent; either way,
    // insideArea stays false and no guess is made for this slot.
    try {
      image.start = image::StampedNumber(image.startText, "start");
      image.size = image::StampedNumber(image.sizeText, "size");
    } catch (const image::ConversionError&) {
      continue;
    }
    // The check is done in int64_t, so start + size cannot wrap: start 0 with size kImageAreaSize
    // fits exactly, while start 1 with the same size does not.
    image.insideArea = *image.start >= 0 && *image.size >= 0 &&
                       *image.start + *image.size <= std::int64_t{image::kImageAreaSize};
    // An empty image has no bytes to judge, so looks stays absent.
    if (image.insideArea && *image.size > 0) {
      // It uses the same key block and revision sum that the stamper passes to UnscrambleImage for
      // image n.
      image.looks = GuessScrambled(
          area.imageArea().subspan(std::size_t(*image.start), std::size_t(*image.size)),
          area.keyBlock(n), image::RevisionSum(image.revision));
    }
  }
  r.keysAllZero = std::all_of(area.keyArea().begin(), area.keyArea().end(),
                              [](std::uint8_t b) { return b == 0; });
  // Validation runs only when decoding succeeded, so it never judges partial settings.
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

// Flags print as on or off; every other kind prints its number.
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

// Each labelled line pads its label to 20 columns, so the values line up.
std::string FormatText(const ShowReport& r) {
  std::ostringstream out;
  char offset[32];
  std::snprintf(offset, sizeof offset, "0x%zx", r.sectionOffset);
  auto line = [&out](const char* label, const std::string& value) {
    char head[32];
    // %-20s left-justifies the label within 20 characters, and the 32-byte buffer cuts off any
    // label longer than 31.
    std::snprintf(head, sizeof head, "%-20s", label);
    out << head << value << '\n';
  };
  // The executable format is named only when the caller set it.
  line("Stamped area",
       std::string("at file offset ") + offset +
           (r.executableFormat.empty() ? std::string()
                                       : " of the " + r.executableFormat + " executable"));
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
    // Each column pads to a fixed width but always adds at least one space: a 12-character entry
    // grows to 27, and a 30-character one grows to 31.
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
      // A placeholder row shows only its low text; the other three fields are placeholders too.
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
    // Only one remark is shown, in this order: an unparsed number, then a position outside the
    // area, then the scramble guess.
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
  // The note appears only when decoding succeeded, because after a failure the count may not come
  // from the block.
  if (r.settings.ImageCount == 0 && !r.decodeError) {
    line("Note", "image count 0: the program reports that it carries no firmware");
  }
  if (r.startupProblem) line("Start-up refuses", *r.startupProblem);
  return out.str();
}

// ordered_json keeps the keys in the order they are written here, not sorted.
std::string FormatJson(const ShowReport& r) {
  using Json = nlohmann::ordered_json;
  // Absent optional strings become JSON null.
  auto text = [](const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
  };
  Json out;
  out["section_offset"] = r.sectionOffset;
  // An empty format string is written as null, not as "".
  out["executable_format"] = text(
      r.executableFormat.empty() ? std::nullopt : std::optional<std::string>(r.executableFormat));
  out["banner"] = r.banner;
  out["marked_banner"] = r.settings.MarkedBanner;
  out["tool_version"] = r.toolVersion;
  out["telephone"] = r.telephone;
  out["title"] = r.title;
  out["stamp_date"] = r.stampDate;
  out["station_address"] = r.stationAddress;
  out["model_name"] = r.modelName;
  out["transfer_block_size"] = r.transferBlockSize;
  out["tray_cycle_count"] = r.trayCycleCount;
  out["options"] = r.optionText;
  out["decode_error"] = text(r.decodeError);
  Json settings = Json::object();
  for (const image::OptionDigit& option : image::kOptionDigits) {
    const int value = image::OptionValue(r.settings, option.id);
    // Flags become JSON booleans, and every other option becomes a number.
    settings[std::string(option.name)] =
        option.kind == image::OptionKind::Flag ? Json(value != 0) : Json(value);
  }
  out["settings"] = std::move(settings);
  out["engine"] = r.engine;
  out["worker_unscrambles"] = r.workerUnscrambles;
  out["constraint_long_form"] = r.settings.ConstraintLongForm;
  // Tables are nested as table, then row, both counted from index 0, unlike the 1-based labels of
  // the text form.
  Json tables = Json::array();
  for (const auto& table : r.rows) {
    Json rows = Json::array();
    for (const image::ConstraintRow& row : table) {
      rows.push_back(Json{{"low", row.low},
                          {"high", row.high},
                          {"vendor", row.vendor},
                          {"product", row.product},
                          {"placeholder", row.isPlaceholder()}});
    }
    tables.push_back(std::move(rows));
  }
  out["tables"] = std::move(tables);
  Json images = Json::array();
  for (const ImageReport& image : r.images) {
    images.push_back(Json{{"number", image.number},
                          {"in_use", image.inUse},
                          {"start", image.start ? Json(*image.start) : Json(nullptr)},
                          {"size", image.size ? Json(*image.size) : Json(nullptr)},
                          {"revision", image.revision},
                          {"inside_area", image.insideArea},
                          {"looks", image.looks ? Json(ToString(*image.looks)) : Json(nullptr)}});
  }
  out["images"] = std::move(images);
  out["keys_all_zero"] = r.keysAllZero;
  out["startup_problem"] = text(r.startupProblem);
  // Texts of the block are bytes; any that are not UTF-8 are shown as U+FFFD.
  return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace zelkor::stamp
