#pragma once
// Byte layout of the stamped area that a release carries inside the executable: the text block,
// the key area and the image area. The program's decoder and the stamping tool both read their
// offsets from here, so the two can never disagree about where a field lies.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelkor::image {

inline constexpr std::size_t kBlockSize = 2088;
inline constexpr std::size_t kKeyBlockSize = 1024;
inline constexpr int kMaxImages = 4;
inline constexpr std::size_t kKeyAreaSize = kKeyBlockSize * kMaxImages;
inline constexpr std::size_t kImageAreaSize = 4 * 1024 * 1024;
inline constexpr std::size_t kKeyAreaOffset = kBlockSize;
inline constexpr std::size_t kImageBaseOffset = kBlockSize + kKeyAreaSize;  // 6184
inline constexpr std::size_t kAreaSize = kImageBaseOffset + kImageAreaSize;

// Names of the section that holds the area, so the stamping tool can find it in a build: the
// Linux (ELF) one, and the Windows (PE) one, which must fit the 8 bytes of a PE section name.
inline constexpr std::string_view kElfSectionName = ".zelkor_stamp";
inline constexpr std::string_view kPeSectionName = ".zelkor";
static_assert(kPeSectionName.size() <= 8);

// A NUL-terminated single-byte text inside `width` bytes; the bytes after the text are 0.
struct TextField {
  std::size_t offset;
  std::size_t width;
  constexpr std::size_t capacity() const { return width - 1; }  // longest text that fits
};

namespace field {
inline constexpr TextField kBanner{0, 21};
inline constexpr TextField kToolVersion{21, 13};
inline constexpr TextField kTelephone{34, 15};
inline constexpr TextField kTitle{49, 64};
inline constexpr TextField kStampDate{113, 12};
inline constexpr TextField kStationAddress{125, 32};
inline constexpr TextField kModelName{157, 65};
inline constexpr TextField kTransferBlockSize{238, 18};
inline constexpr TextField kTrayCycleCount{271, 3};
// The option text: key text, 32 digits and a NUL.
inline constexpr TextField kOptions{1810, 42};
}  // namespace field

// The banner character whose "*" enables the after-flash handshake.
inline constexpr std::size_t kBannerMarkOffset = 19;
inline constexpr char kBannerMark = '*';

// Key texts that stand before their values. The tool checks every one of them before it
// touches a file, which tells a zelkor build from anything else with a similar section.
struct KeyText {
  std::size_t offset;
  std::string_view text;
};
inline constexpr std::array<KeyText, 15> kKeyTexts{{
    {222, "FW_CONSTRAINTS="},
    {256, "TRAY_OUT_IN_NO="},
    {1810, "PARA_OPT="},
    {1852, "BIN_START1="},
    {1874, "BIN_START2="},
    {1896, "BIN_START3="},
    {1918, "BIN_START4="},
    {1940, "BIN_SIZE1="},
    {1961, "BIN_SIZE2="},
    {1982, "BIN_SIZE3="},
    {2003, "BIN_SIZE4="},
    {2024, "NEW_FW1="},
    {2040, "NEW_FW2="},
    {2056, "NEW_FW3="},
    {2072, "NEW_FW4="},
}};

// Image n (1-based): start offset in the image area and size, 10 decimal digits each, and the
// new firmware revision, up to 7 characters.
constexpr TextField ImageStartField(int n) {
  return {1852 + 22 * std::size_t(n - 1) + 11, 11};
}
constexpr TextField ImageSizeField(int n) {
  return {1940 + 21 * std::size_t(n - 1) + 10, 11};
}
constexpr TextField ImageRevisionField(int n) {
  return {2024 + 16 * std::size_t(n - 1) + 8, 8};
}
inline constexpr std::size_t kImageNumberDigits = 10;
// What an image slot without an image holds as its revision.
inline constexpr std::string_view kEmptyRevision = "N/A    ";

// Constraint tables: 4 tables of 8 rows of 48 bytes; table t and row k are 0-based.
inline constexpr int kConstraintTables = 4;
inline constexpr int kRowsPerTable = 8;
inline constexpr std::size_t kTablesOffset = 274;
inline constexpr std::size_t kRowSize = 48;
inline constexpr std::size_t kTableSize = kRowSize * kRowsPerTable;
constexpr std::size_t RowOffset(int t, int k) {
  return kTablesOffset + kTableSize * std::size_t(t) + kRowSize * std::size_t(k);
}
constexpr TextField RowLowField(int t, int k) {
  return {RowOffset(t, k) + 0, 8};
}
constexpr TextField RowHighField(int t, int k) {
  return {RowOffset(t, k) + 8, 8};
}
constexpr TextField RowVendorField(int t, int k) {
  return {RowOffset(t, k) + 16, 12};
}
constexpr TextField RowProductField(int t, int k) {
  return {RowOffset(t, k) + 28, 20};
}
// Drives report vendor and product blank-padded to these lengths.
inline constexpr std::size_t kVendorLength = 8;
inline constexpr std::size_t kProductLength = 16;
// Revision bounds stop at this byte; start-up writes a NUL there.
inline constexpr std::size_t kRevisionBoundLimit = 7;

// The option digits. Digit k (1-based) is character 9 + k of the option text; the digits not
// listed (3, 16, 22..32) carry nothing.
inline constexpr std::size_t kOptionKeyLength = 9;  // "PARA_OPT="
inline constexpr std::size_t kOptionDigitCount = 32;
constexpr std::size_t OptionDigitOffset(int digit) {
  return field::kOptions.offset + kOptionKeyLength + std::size_t(digit - 1);
}

enum class OptionKind : std::uint8_t { Number, Flag };

enum class OptionId : std::uint8_t {
  EditionMode,
  LanguageCode,
  RefuseNewerFirmware,
  CheckDiscAndTray,
  TransferOption,
  RebootAfterUpdate,
  AutoStart,
  ExitWhenDone,
  NoticeLevel,
  ImageCount,
  UseKernelDriver,
  ListMatchedOnly,
  ReportSuccess,
  AskBeforeReboot,
  RefuseSameVersion,
  SkipSameVersionInAutoStart,
  VerifyAfterFlash,
  CheckBattery,
  UsePortDriver,
};

struct OptionDigit {
  OptionId id;
  int digit;  // 1-based position after the key text
  OptionKind kind;
  std::string_view setting;  // member of OptionSettings
  std::string_view name;     // readable name on the stamping tool's command line
  int maxValue;              // largest value the tool writes
  std::string_view summary;  // one line for help texts
};

// In ascending digit order, which is also the order in which start-up reads them.
inline constexpr std::array<OptionDigit, 19> kOptionDigits{{
    {OptionId::EditionMode, 1, OptionKind::Number, "EditionMode", "edition", 9,
     "user-interface edition (0 plain, 1/8 dialogs, 2 wizard, 3/5 Start, 7 unattended)"},
    {OptionId::LanguageCode, 2, OptionKind::Number, "LanguageCode", "language", 9,
     "1 Traditional Chinese, 2 Japanese, other English"},
    {OptionId::RefuseNewerFirmware, 4, OptionKind::Flag, "RefuseNewerFirmware", "refuse-newer", 1,
     "refuse drives whose firmware is newer than the image's"},
    {OptionId::CheckDiscAndTray, 5, OptionKind::Flag, "CheckDiscAndTray", "check-disc-tray", 1,
     "check disc and tray before an ATAPI update"},
    {OptionId::TransferOption, 6, OptionKind::Flag, "TransferOption", "transfer-option", 1,
     "transfer option handed to the ATAPI flash sequences"},
    {OptionId::RebootAfterUpdate, 7, OptionKind::Flag, "RebootAfterUpdate", "reboot-after-update",
     1, "restart the computer (or offer to) after success"},
    {OptionId::AutoStart, 8, OptionKind::Flag, "AutoStart", "auto-start", 1,
     "start the update by itself, without confirmations"},
    {OptionId::ExitWhenDone, 9, OptionKind::Flag, "ExitWhenDone", "exit-when-done", 1,
     "end the program when the update is over"},
    {OptionId::NoticeLevel, 10, OptionKind::Number, "NoticeLevel", "notice-level", 9,
     "start-up notice: 0 none, 1 items 1-2, 2 items 1-3"},
    {OptionId::ImageCount, 11, OptionKind::Number, "ImageCount", "image-count", kMaxImages,
     "images and constraint tables in use (0 = no firmware)"},
    {OptionId::UseKernelDriver, 12, OptionKind::Flag, "UseKernelDriver", "kernel-driver", 1,
     "flash through the controller maker's kernel driver"},
    {OptionId::ListMatchedOnly, 13, OptionKind::Flag, "ListMatchedOnly", "list-matched-only", 1,
     "list only drives that pass the constraints"},
    {OptionId::ReportSuccess, 14, OptionKind::Flag, "ReportSuccess", "report-success", 1,
     "report a successful update"},
    {OptionId::AskBeforeReboot, 15, OptionKind::Flag, "AskBeforeReboot", "ask-before-reboot", 1,
     "ask before restarting"},
    {OptionId::RefuseSameVersion, 17, OptionKind::Flag, "RefuseSameVersion", "refuse-same", 1,
     "refuse drives that already carry the image's revision"},
    {OptionId::SkipSameVersionInAutoStart, 18, OptionKind::Flag, "SkipSameVersionInAutoStart",
     "skip-same-in-auto-start", 1, "automatic updates leave out same-revision drives"},
    {OptionId::VerifyAfterFlash, 19, OptionKind::Flag, "VerifyAfterFlash", "verify", 1,
     "read the flash back and compare after flashing"},
    {OptionId::CheckBattery, 20, OptionKind::Flag, "CheckBattery", "check-battery", 1,
     "refuse to run on a low battery without mains power"},
    {OptionId::UsePortDriver, 21, OptionKind::Flag, "UsePortDriver", "port-driver", 1,
     "flash through direct IDE port access"},
}};

constexpr bool OptionTableAscending() {
  for (std::size_t i = 1; i < kOptionDigits.size(); ++i) {
    if (kOptionDigits[i - 1].digit >= kOptionDigits[i].digit) return false;
  }
  return true;
}
static_assert(OptionTableAscending(), "start-up reads the digits in ascending order");
static_assert(ImageRevisionField(4).offset + ImageRevisionField(4).width == kBlockSize);
static_assert(RowOffset(kConstraintTables, 0) == field::kOptions.offset);
static_assert(field::kOptions.width == kOptionKeyLength + kOptionDigitCount + 1);

}  // namespace zelkor::image
