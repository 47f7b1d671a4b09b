#pragma once
// Admitting drives by the constraint tables and comparing their revision with the image's.
// Works on DriveRecords of any engine: the loop reaches them through DriveCount and DriveAt.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "atapi/drive_record.h"

namespace zelkor::atapi {

// Negative, zero or positive, like strcmp.
using TextCompare = int (*)(std::string_view, std::string_view);

// Byte by byte on the character codes; a prefix is smaller.
int OrdinalCompare(std::string_view a, std::string_view b);
// Case-sensitive collation of the user's default locale (the environment's LC_COLLATE);
// ordinal where the environment names no usable locale.
int UserLocaleCompare(std::string_view a, std::string_view b);

inline constexpr int kMatchTables = 4;
inline constexpr int kMatchRows = 8;

// One row of a constraint table, each text as stored up to its first NUL.
struct ConstraintRowText {
  std::string low;
  std::string high;
  std::string vendor;
  std::string product;
};

enum class EngineKind : std::uint8_t { Atapi, Port, KernelDriver };

struct MatchInputs {
  // Rows of empty texts. No "{}" here: clang 14 crashes on a brace initializer of a nested
  // array of strings, and the strings start empty without it.
  std::array<std::array<ConstraintRowText, kMatchRows>, kMatchTables> tables;
  int imageCount = 0;
  // The revision value of each image as stamped (up to 7 characters).
  std::array<std::string, kMatchTables> newRevisions{};
  bool constraintLongForm = false;
  bool refuseNewerFirmware = false;
  bool useKernelDriver = false;
  bool usePortDriver = false;
  TextCompare localeCompare = UserLocaleCompare;

  // The long form applies to the ATAPI and port engines when the tables ask for it.
  bool longForm() const { return constraintLongForm && !useKernelDriver; }
  EngineKind engine() const {
    if (useKernelDriver) return EngineKind::KernelDriver;
    if (usePortDriver) return EngineKind::Port;
    return EngineKind::Atapi;
  }
};

// A revision in the current text form: the first 4 characters, or in the long form up to 7
// characters trimmed of blanks.
std::string RevisionForm(std::string_view text, bool longForm);

// Writes matched, imageIndex, newerFlag, sameFlag and latestFlag of one record.
void MatchDrive(DriveRecord& record, const MatchInputs& inputs, EngineKind engine);

// The version comparison for a drive admitted by a table: sets the three flags from the
// drive's revision `drive` and the image's `image`, both in the current text form.
void CompareVersions(DriveRecord& record, std::string_view drive, std::string_view image,
                     const MatchInputs& inputs);

// Runs over every drive of one engine. Does nothing when the engine object does not exist.
template <typename Engine>
void MatchEngineDrives(Engine* engine, const MatchInputs& inputs, EngineKind kind) {
  if (!engine) return;
  const int count = engine->DriveCount();
  for (int i = 0; i < count; ++i) {
    if (DriveRecord* record = engine->DriveAt(i)) MatchDrive(*record, inputs, kind);
  }
}

// Matches the drives of whichever engine the settings select.
template <typename AtapiEngine, typename PortEngine, typename KernelEngine>
void MatchDrives(const MatchInputs& inputs, AtapiEngine* scanDevice, PortEngine* portEngine,
                 KernelEngine* kernelEngine) {
  switch (inputs.engine()) {
    case EngineKind::KernelDriver:
      MatchEngineDrives(kernelEngine, inputs, EngineKind::KernelDriver);
      break;
    case EngineKind::Port:
      MatchEngineDrives(portEngine, inputs, EngineKind::Port);
      break;
    case EngineKind::Atapi:
      MatchEngineDrives(scanDevice, inputs, EngineKind::Atapi);
      break;
  }
}

}  // namespace zelkor::atapi
