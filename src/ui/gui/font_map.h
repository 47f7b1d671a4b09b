#pragma once
// Which installed font draws a text. The forms name the fonts of their designer (Arial, Tahoma,
// Courier New, MS Sans Serif, MS Gothic); the table in font_map.cpp says which installed
// family stands for each. The toolkit draws a whole text with one font and shows a box for every
// character that font lacks, so a text in Chinese or Japanese gets a font that covers all of it,
// chosen here through fontconfig for the text's language.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/graphics.h"

namespace zelkor::ui::gui {

struct Face {
  std::string family;  // an installed family, as fontconfig names it
  bool bold = false;
  bool italic = false;
  bool operator==(const Face&) const = default;
  auto operator<=>(const Face&) const = default;
};

// One row of the mapping table: a designer's font and the families that stand for it, the first
// installed one winning; `language` marks a font made for one language's texts.
struct FontMapping {
  std::string_view designName;
  std::vector<std::string_view> families;
  std::string_view language;  // "ja", "zh-tw" or empty
};

// The whole table, the design fonts in the order the README lists them.
const std::vector<FontMapping>& fontMappings();

// The language that a text in `font` is written in, for choosing an East Asian font: the font's
// Japanese or Chinese character set or a Japanese design font first, then kana ("ja"), Hangul
// ("ko"), other ideographs ("zh-tw"); empty for a text without East Asian characters.
std::string_view textLanguage(const Font& font, std::string_view text);

class FontMap {
 public:
  FontMap();
  ~FontMap();
  FontMap(const FontMap&) = delete;
  FontMap& operator=(const FontMap&) = delete;

  // The face that draws `text` in `font` with every character present: the installed family of
  // the table for the font, or when that lacks a character, the font fontconfig prefers for the
  // text's language among those that have them all.
  Face faceFor(const Font& font, std::string_view text);

  // The installed family standing for a design font name (the table's first installed family).
  const std::string& familyFor(std::string_view designName);
  // The family fontconfig prefers for texts of `language` ("ja", "zh-tw"...).
  const std::string& preferredFamily(std::string_view language);
  // Whether `family` has a glyph for every character of `text`.
  bool covers(const std::string& family, std::string_view text);

 private:
  struct Impl;
  Impl* impl_;
};

// Decodes UTF-8; an invalid byte stands for itself as one character.
std::vector<char32_t> codePoints(std::string_view text);

}  // namespace zelkor::ui::gui
