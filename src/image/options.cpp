/*
 * Decodes the stamped block into OptionSettings and reads settings back by id. DecodeOptions first
 * cuts every constraint bound at 7 characters and detects the long form. It then walks
 * kOptionDigits, turning each character into a value through DigitValue and storing it through
 * Assign, and parses the two numeric fields with StampedNumber. OptionValue mirrors Assign, so
 * both switches need a case for each OptionId.
 */
#include <algorithm>
#include <limits>
#include <string>

#include "image/option_settings.h"
#include "image/trim.h"

namespace zelkor::image {

OptionSettings& ProcessSettings() {
  // A function-local static, constructed on the first call with the member defaults and shared by
  // every caller.
  static OptionSettings settings;
  return settings;
}

std::int32_t StampedNumber(std::string_view text, std::string_view what) {
  auto fail = [&]() -> std::int32_t {
    throw ConversionError("\"" + std::string(text) + "\" is not a valid number (" +
                          std::string(what) + " of the stamped block)");
  };
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty()) return fail();
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return fail();
    value = value * 10 + (c - '0');
    // The bound is INT32_MAX + 1 so that "-2147483648" parses, and checking inside the loop keeps
    // a long digit string from overflowing the accumulator. A positive 2147483648 passes here and
    // is refused after the sign is applied.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return fail();
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return fail();
  return static_cast<std::int32_t>(value);
}

namespace {

// The value of option digit `digit`: one character of the option text. Flags take "0" as off
// and any other decimal digit as on; anything else is a conversion error.
int DigitValue(const std::string& optionText, const OptionDigit& option) {
  // Digit 1 follows the 9-character key text, so digit 11 (ImageCount) is index 19. A text that
  // ends early gives an index past its size, and the error then quotes an empty string.
  const std::size_t index = kOptionKeyLength + std::size_t(option.digit - 1);
  if (index >= optionText.size() || optionText[index] < '0' || optionText[index] > '9') {
    const std::string shown = index < optionText.size() ? optionText.substr(index, 1) : "";
    throw ConversionError("\"" + shown + "\" is not a valid " +
                          (option.kind == OptionKind::Flag ? "flag" : "number") +
                          " (option digit " + std::to_string(option.digit) + ", " +
                          std::string(option.setting) + ", of the stamped block)");
  }
  return optionText[index] - '0';
}

void Assign(OptionSettings& s, OptionId id, int v) {
  const bool on = v != 0;
  switch (id) {
    case OptionId::EditionMode:
      s.EditionMode = v;
      break;
    case OptionId::LanguageCode:
      s.LanguageCode = v;
      break;
    case OptionId::RefuseNewerFirmware:
      s.RefuseNewerFirmware = on;
      break;
    case OptionId::CheckDiscAndTray:
      s.CheckDiscAndTray = on;
      break;
    case OptionId::TransferOption:
      s.TransferOption = on;
      break;
    case OptionId::RebootAfterUpdate:
      s.RebootAfterUpdate = on;
      break;
    case OptionId::AutoStart:
      s.AutoStart = on;
      break;
    case OptionId::ExitWhenDone:
      s.ExitWhenDone = on;
      break;
    case OptionId::NoticeLevel:
      s.NoticeLevel = v;
      break;
    case OptionId::ImageCount:
      // Clamped, so a stamped 7 becomes 4 and no loop runs past the four tables and key blocks.
      s.ImageCount = static_cast<std::int16_t>(std::min(v, kMaxImages));
      break;
    case OptionId::UseKernelDriver:
      s.UseKernelDriver = on;
      break;
    case OptionId::ListMatchedOnly:
      s.ListMatchedOnly = on;
      break;
    case OptionId::ReportSuccess:
      s.ReportSuccess = on;
      break;
    case OptionId::AskBeforeReboot:
      s.AskBeforeReboot = on;
      break;
    case OptionId::RefuseSameVersion:
      s.RefuseSameVersion = on;
      break;
    case OptionId::SkipSameVersionInAutoStart:
      s.SkipSameVersionInAutoStart = on;
      break;
    case OptionId::VerifyAfterFlash:
      s.VerifyAfterFlash = on;
      break;
    case OptionId::CheckBattery:
      s.CheckBattery = on;
      break;
    case OptionId::UsePortDriver:
      s.UsePortDriver = on;
      break;
  }
}

}  // namespace

int OptionValue(const OptionSettings& s, OptionId id) {
  switch (id) {
    case OptionId::EditionMode:
      return s.EditionMode;
    case OptionId::LanguageCode:
      return s.LanguageCode;
    case OptionId::RefuseNewerFirmware:
      return s.RefuseNewerFirmware;
    case OptionId::CheckDiscAndTray:
      return s.CheckDiscAndTray;
    case OptionId::TransferOption:
      return s.TransferOption;
    case OptionId::RebootAfterUpdate:
      return s.RebootAfterUpdate;
    case OptionId::AutoStart:
      return s.AutoStart;
    case OptionId::ExitWhenDone:
      return s.ExitWhenDone;
    case OptionId::NoticeLevel:
      return s.NoticeLevel;
    case OptionId::ImageCount:
      return s.ImageCount;
    case OptionId::UseKernelDriver:
      return s.UseKernelDriver;
    case OptionId::ListMatchedOnly:
      return s.ListMatchedOnly;
    case OptionId::ReportSuccess:
      return s.ReportSuccess;
    case OptionId::AskBeforeReboot:
      return s.AskBeforeReboot;
    case OptionId::RefuseSameVersion:
      return s.RefuseSameVersion;
    case OptionId::SkipSameVersionInAutoStart:
      return s.SkipSameVersionInAutoStart;
    case OptionId::VerifyAfterFlash:
      return s.VerifyAfterFlash;
    case OptionId::CheckBattery:
      return s.CheckBattery;
    case OptionId::UsePortDriver:
      return s.UsePortDriver;
  }
  // Reached only for a value outside the enumerators, since every case returns.
  return 0;
}

bool DetectConstraintLongForm(const StampedArea& area) {
  for (int t = 0; t < kConstraintTables; ++t) {
    for (int k = 0; k < kRowsPerTable; ++k) {
      std::string low = area.text(RowLowField(t, k));
      // Mirrors the cut that PrepareConstraintTables makes, so the result is the same whether or
      // not it has run. For example, "1.02A" is 5 characters without "#FLS" and selects the long
      // form, while "1.02" does not.
      if (low.size() > kRevisionBoundLimit) low.resize(kRevisionBoundLimit);
      const std::string_view trimmed = TrimBlanks(low);
      if (trimmed.size() > 4 && trimmed.find("#FLS") == std::string_view::npos) return true;
    }
  }
  return false;
}

void PrepareConstraintTables(const StampedArea& area, OptionSettings& settings) {
  for (int t = 0; t < kConstraintTables; ++t) {
    for (int k = 0; k < kRowsPerTable; ++k) {
      // Byte 7 is the last byte of each 8-byte bound, so after this no bound text is longer than 7
      // characters.
      area.block()[RowLowField(t, k).offset + kRevisionBoundLimit] = 0;
      area.block()[RowHighField(t, k).offset + kRevisionBoundLimit] = 0;
    }
  }
  // Only ever sets the flag, so a true from an earlier call stays.
  if (DetectConstraintLongForm(area)) settings.ConstraintLongForm = true;
}

void DecodeStampedValues(const StampedArea& area, OptionSettings& settings) {
  const std::string optionText = area.optionText();
  for (const OptionDigit& option : kOptionDigits) {
    // Stops at the first bad character, and the settings assigned before it keep their new values.
    Assign(settings, option.id, DigitValue(optionText, option));
  }
  settings.TransferBlockSize =
      StampedNumber(area.text(field::kTransferBlockSize), "transfer block size");
  settings.TrayCycleCount = StampedNumber(area.text(field::kTrayCycleCount), "tray cycle count");
  // Reads the raw byte rather than text(), so an earlier NUL in the banner does not hide the mark.
  settings.MarkedBanner = area.block()[kBannerMarkOffset] == std::uint8_t(kBannerMark);
}

void DecodeOptions(const StampedArea& area, OptionSettings& settings) {
  PrepareConstraintTables(area, settings);
  // The tables are cut and ConstraintLongForm is set before any digit is read, so a
  // ConversionError from the digits leaves that work already done.
  DecodeStampedValues(area, settings);
}

}  // namespace zelkor::image
