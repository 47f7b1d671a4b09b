#pragma once
// The process-wide settings: the option digits of the stamped block, the values of its other
// fields, and what start-up adds from the command line. Start-up fills them once on the
// user-interface thread; later the update flow only forces AskBeforeReboot in unattended runs.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "image/stamped_area.h"
#include "image/stamped_layout.h"

namespace zelkor::image {

struct OptionSettings {
  // From the option digits.
  std::int32_t EditionMode = 0;
  std::int32_t LanguageCode = 0;
  bool RefuseNewerFirmware = false;
  bool CheckDiscAndTray = false;
  bool TransferOption = false;
  bool RebootAfterUpdate = false;
  bool AutoStart = false;
  bool ExitWhenDone = false;
  std::int32_t NoticeLevel = 0;
  std::int16_t ImageCount = 0;  // at most kMaxImages after decoding
  bool UseKernelDriver = false;
  bool ListMatchedOnly = false;
  bool ReportSuccess = false;
  bool AskBeforeReboot = false;
  bool RefuseSameVersion = false;
  bool SkipSameVersionInAutoStart = false;
  bool VerifyAfterFlash = false;
  bool CheckBattery = false;
  bool UsePortDriver = false;

  // From the other fields of the block.
  std::int32_t TransferBlockSize = 0;
  std::int32_t TrayCycleCount = 0;
  bool MarkedBanner = false;
  bool ConstraintLongForm = false;

  // Set by start-up and the command line.
  bool SilentSwitch = false;
  bool ExternalImageLoaded = false;
  bool Unattended = false;

  // The image chosen for the drive being flashed (filled by the update flow).
  std::uint32_t ImageLength = 0;
  std::uint32_t ImageStart = 0;
  std::uint8_t* ImagePointer = nullptr;
};

// The one instance the program uses.
OptionSettings& ProcessSettings();

// A stamped number that is not a decimal number. Start-up lets it reach the application's
// standard exception display, the same as any other exception that escapes.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decimal value of a stamped number text (digits only, at least one, fits 32 bits signed).
std::int32_t StampedNumber(std::string_view text, std::string_view what);

// An option setting's value as a number (flags 0 or 1); used to show and compare settings.
int OptionValue(const OptionSettings& settings, OptionId id);

// Start-up's treatment of the constraint tables: a NUL at row offsets 7 and 15 of every row
// (so no revision bound is longer than 7 characters), then ConstraintLongForm from the low
// bounds. Writes into the area.
void PrepareConstraintTables(const StampedArea& area, OptionSettings& settings);

// Whether any row's low bound, cut at 7 characters and trimmed of blanks, is longer than 4
// characters and is not a placeholder ("#FLS"). Reads only.
bool DetectConstraintLongForm(const StampedArea& area);

// The option digits in ascending order, TransferBlockSize, TrayCycleCount and MarkedBanner.
// Reads only. Throws ConversionError for a digit or number that is not decimal. An image count
// above kMaxImages counts as kMaxImages: there are no further tables or key blocks.
void DecodeStampedValues(const StampedArea& area, OptionSettings& settings);

// What start-up does with the block before anything reads a setting: PrepareConstraintTables,
// then DecodeStampedValues.
void DecodeOptions(const StampedArea& area, OptionSettings& settings);

}  // namespace zelkor::image
