#pragma once
// The fonts, brushes and colours the windows draw with, made once and kept while the front end
// lives, and the text measurements the forms lay themselves out with.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "ui/graphics.h"

struct HFONT__;
struct HBRUSH__;

namespace zelkor::ui::win32 {

// The face and character set a text is drawn with. A design font keeps its own unless the text
// has East Asian characters that its character set does not cover: Japanese texts (kana, or a
// font made for Japanese) then take MS Gothic with Shift-JIS, other ideographs PMingLiU with
// Big5, so no character shows as a box on a system whose Western fonts lack them.
struct FaceChoice {
  std::string face;
  int charset = kDefaultCharset;
  bool operator==(const FaceChoice&) const = default;
};
FaceChoice faceFor(const Font& font, std::string_view text);

// A design colour as the window system's COLORREF; system colours come from the theme.
std::uint32_t colorRef(Color color);

class GdiResources {
 public:
  GdiResources();
  ~GdiResources();
  GdiResources(const GdiResources&) = delete;
  GdiResources& operator=(const GdiResources&) = delete;

  // The font for `font` drawing `text` (see faceFor).
  HFONT__* font(const Font& font, std::string_view text);
  // A solid brush of `color`.
  HBRUSH__* brush(Color color);
  // The room `text` takes in `font`: unwrapped, or wrapped at word boundaries into `wrapWidth`.
  TextExtent measure(const Font& font, std::string_view text, std::optional<int> wrapWidth);

 private:
  using FontKey = std::tuple<std::string, int, int, bool, bool, bool, bool>;
  std::map<FontKey, HFONT__*> fonts_;
  std::map<std::uint32_t, HBRUSH__*> brushes_;
};

}  // namespace zelkor::ui::win32
