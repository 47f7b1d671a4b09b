#pragma once
// What `zelkor-stamp show` tells about a stamped area, and its text and JSON forms.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image/option_settings.h"
#include "image/stamped_area.h"
#include "image/stamped_layout.h"

namespace zelkor::stamp {

// Whether an image's bytes look scrambled. Firmware is full of runs (padding, tables), and the
// scramble breaks them at the one changed byte of each slice: the guess compares how well the
// stored and the unscrambled bytes at those positions agree with their neighbours.
enum class ScrambleGuess : std::uint8_t { Scrambled, Plain, Unclear, TooShort };
ScrambleGuess GuessScrambled(std::span<const std::uint8_t> image,
                             std::span<const std::uint8_t, image::kKeyBlockSize> key,
                             std::int32_t revisionSum);
const char* ToString(ScrambleGuess guess);

struct ImageReport {
  int number = 0;
  bool inUse = false;  // number <= ImageCount
  std::string startText, sizeText, revision;
  std::optional<std::int64_t> start, size;  // absent when the text is not a number
  bool insideArea = false;
  std::optional<ScrambleGuess> looks;  // for an image of some size inside the area
};

struct ShowReport {
  std::size_t sectionOffset = 0;
  std::string executableFormat;  // "ELF" or "PE"; empty when not known
  std::string banner, toolVersion, telephone, title, stampDate, stationAddress, modelName;
  std::string transferBlockSize, trayCycleCount, optionText;
  std::optional<std::string> decodeError;  // the settings below are partial when set
  image::OptionSettings settings;
  std::string engine;              // "atapi", "kernel-driver" or "port"
  bool workerUnscrambles = false;  // the engine's worker unscrambles (not for the special model)
  std::array<std::array<image::ConstraintRow, image::kRowsPerTable>, image::kConstraintTables> rows;
  std::array<ImageReport, image::kMaxImages> images;
  bool keysAllZero = false;
  std::optional<std::string> startupProblem;  // what start-up would refuse
};

ShowReport Describe(const image::StampedArea& area, std::size_t sectionOffset);
std::string FormatText(const ShowReport& report);
std::string FormatJson(const ShowReport& report);

}  // namespace zelkor::stamp
