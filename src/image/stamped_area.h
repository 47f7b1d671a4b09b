#pragma once
// A view of one stamped area: the text block, the four key blocks and the image area, laid out
// back to back. The program works on the area inside its own executable; the stamping tool and
// the tests work on a copy in a file or in memory, through the same view.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "image/stamped_layout.h"

namespace zelkor::image {

// The four texts of one constraint row, each up to its first NUL.
struct ConstraintRow {
  std::string low;
  std::string high;
  std::string vendor;
  std::string product;
  // Placeholder rows start with "#" and never admit a drive.
  bool isPlaceholder() const { return !low.empty() && low.front() == '#'; }
  bool operator==(const ConstraintRow&) const = default;
};

class StampedArea {
 public:
  // `bytes` must hold exactly kAreaSize bytes (std::invalid_argument otherwise).
  explicit StampedArea(std::span<std::uint8_t> bytes);

  std::span<std::uint8_t> bytes() const { return bytes_; }
  std::span<std::uint8_t, kBlockSize> block() const { return bytes_.subspan<0, kBlockSize>(); }
  std::span<std::uint8_t, kKeyAreaSize> keyArea() const {
    return bytes_.subspan<kKeyAreaOffset, kKeyAreaSize>();
  }
  // Key block of image n (1-based).
  std::span<std::uint8_t, kKeyBlockSize> keyBlock(int n) const;
  // The image area; `ImageBase` is its first byte.
  std::span<std::uint8_t, kImageAreaSize> imageArea() const {
    return bytes_.subspan<kImageBaseOffset, kImageAreaSize>();
  }
  std::uint8_t* imageBase() const { return bytes_.data() + kImageBaseOffset; }

  // The text of a field, up to its first NUL (or the whole width when it has none).
  std::string text(TextField field) const;
  // Writes `value` and zero-fills the rest of the field; std::length_error when it is longer
  // than the field's capacity.
  void setText(TextField field, std::string_view value) const;

  ConstraintRow row(int t, int k) const;
  void setRow(int t, int k, const ConstraintRow& row) const;

  // The option text, key text included, up to its NUL.
  std::string optionText() const { return text(field::kOptions); }

 private:
  std::span<std::uint8_t> bytes_;
};

// The area inside this executable. The stamping tool rewrites it in the file; the program
// reads it in place (nothing is copied at start-up) and writes to it only on the UI thread.
StampedArea EmbeddedStampedArea();

}  // namespace zelkor::image
