#pragma once
// Where each stamped image lies, which revision it brings, and the start-up check that every
// image in use lies inside the image area before anything reads it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "image/option_settings.h"
#include "image/stamped_area.h"

namespace zelkor::image {

struct ImageSlot {
  std::uint8_t* data = nullptr;  // ImageBase + start
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  const std::uint8_t* keyBlock = nullptr;  // kKeyBlockSize bytes
  std::string newRevision;                 // the stamped revision value, up to its NUL

  std::span<const std::uint8_t, kKeyBlockSize> key() const {
    return std::span<const std::uint8_t, kKeyBlockSize>(keyBlock, kKeyBlockSize);
  }
};

// Image n (1-based): data at ImageBase + its start value, its size value as length, key block
// n, and its new revision. Throws ConversionError for a start or size that is not a number and
// std::out_of_range for n outside 1..4 or an image that reaches past the image area (start-up
// refuses such a block through ValidateStampedArea before anything locates an image).
ImageSlot ImageLocation(const StampedArea& area, int n);

// The new revision of image n as the drive list shows it: the first 4 characters, or in the
// long form the value cut at 7 characters (a NUL is written at its byte 7) and trimmed.
std::string NewRevision(const StampedArea& area, int n, bool longForm);

// A block that start-up refuses before reading any image.
struct StampProblem {
  enum class Kind : std::uint8_t { ImageOutsideArea, TransferBlockSize };
  Kind kind;
  int image = 0;       // for ImageOutsideArea: the image number
  std::string detail;  // English, for the diagnostic line on standard error
};

inline constexpr std::int32_t kMaxTransferBlockSize = 65536;

// Checks images 1..ImageCount (start plus size inside the image area, both numbers) and
// TransferBlockSize (1..65536). Run after the command line, so that an image file given there
// is checked the same way.
std::optional<StampProblem> ValidateStampedArea(const StampedArea& area,
                                                const OptionSettings& settings);

// Text of the error box that reports a refused block, by LanguageCode (1 Traditional Chinese,
// 2 Japanese, anything else English). UTF-8.
std::string_view StampProblemText(std::int32_t languageCode);

}  // namespace zelkor::image
