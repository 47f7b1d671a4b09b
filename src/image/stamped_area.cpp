/*
 * Implements StampedArea's checked accesses: a size check at construction, key-block lookup by
 * image number, and NUL-terminated field reads and writes on which constraint rows are built.
 */
#include "image/stamped_area.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zelkor::image {

StampedArea::StampedArea(std::span<std::uint8_t> bytes) : bytes_(bytes) {
  if (bytes.size() != kAreaSize) {
    throw std::invalid_argument("a stamped area holds exactly " + std::to_string(kAreaSize) +
                                " bytes");
  }
}

std::span<std::uint8_t, kKeyBlockSize> StampedArea::keyBlock(int n) const {
  if (n < 1 || n > kMaxImages) throw std::out_of_range("image number out of range");
  // Image n's block begins at (n - 1) * 1024 in the key area, so image 3's begins at 2048.
  return keyArea().subspan(kKeyBlockSize * std::size_t(n - 1)).first<kKeyBlockSize>();
}

std::string StampedArea::text(TextField field) const {
  const auto* begin = reinterpret_cast<const char*>(bytes_.data() + field.offset);
  // Stops at the first NUL or after width bytes, so a field without a NUL yields exactly its
  // width.
  return std::string(begin, std::find(begin, begin + field.width, '\0'));
}

void StampedArea::setText(TextField field, std::string_view value) const {
  if (value.size() > field.capacity()) {
    throw std::length_error("text of " + std::to_string(value.size()) +
                            " bytes does not fit a field of " + std::to_string(field.width));
  }
  std::uint8_t* dest = bytes_.data() + field.offset;
  // The whole width is cleared first, so no tail of an old text survives. Since capacity is width
  // - 1, the text is always followed by a NUL.
  std::fill_n(dest, field.width, std::uint8_t{0});
  std::memcpy(dest, value.data(), value.size());
}

ConstraintRow StampedArea::row(int t, int k) const {
  return {text(RowLowField(t, k)), text(RowHighField(t, k)), text(RowVendorField(t, k)),
          text(RowProductField(t, k))};
}

void StampedArea::setRow(int t, int k, const ConstraintRow& row) const {
  // A length_error on a later field leaves the earlier fields already rewritten.
  setText(RowLowField(t, k), row.low);
  setText(RowHighField(t, k), row.high);
  setText(RowVendorField(t, k), row.vendor);
  setText(RowProductField(t, k), row.product);
}

}  // namespace zelkor::image
