/*
 * Estimates text extents without a real font. It decodes UTF-8 code points and counts each as wide
 * (the font height) or narrow (about 0.55 of it, plus 1 when bold), then multiplies the line count
 * by about 1.2 times the height. The wrapped estimate applies greedy word wrapping to each line
 * that splitLines yields.
 */
#include "ui/graphics.h"

#include "ui/text_units.h"

#include <algorithm>
#include <vector>

namespace zelkor::ui {

namespace {

// Decodes one UTF-8 sequence at `i`; invalid bytes count as one narrow character each.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // A stray continuation byte as the lead gives length 0.
  int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A sequence cut off by the end of the string also counts as one byte; continuation bytes are
  // not checked.
  if (length == 0 || i + length > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
  char32_t cp = length == 1 ? b : b & (0x7F >> length);
  for (int k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += length;
  return cp;
}

int narrowWidth(const Font& font) {
  // For an 11-pixel font: (121+10)/20 = 6, or 7 when bold.
  const int w = (font.pixelHeight * 11 + 10) / 20;
  return font.style.bold ? w + 1 : w;
}

int lineHeight(const Font& font) {
  // For an 11-pixel font: (66+4)/5 = 14.
  return (font.pixelHeight * 6 + 4) / 5;
}

int charWidth(const Font& font, char32_t cp) {
  return isWideCharacter(cp) ? font.pixelHeight : narrowWidth(font);
}

int lineWidth(const Font& font, std::string_view line) {
  int width = 0;
  for (std::size_t i = 0; i < line.size();) width += charWidth(font, nextCodePoint(line, i));
  return width;
}

}  // namespace

TextExtent approximateTextExtent(const Font& font, std::string_view text) {
  TextExtent extent;
  const auto lines = splitLines(text);
  for (auto line : lines) extent.width = std::max(extent.width, lineWidth(font, line));
  extent.height = static_cast<int>(lines.size()) * lineHeight(font);
  return extent;
}

TextExtent approximateWrappedExtent(const Font& font, std::string_view text, int width) {
  TextExtent extent{0, 0};
  int lineCount = 0;
  for (auto line : splitLines(text)) {
    // Greedy wrap: a line breaks before the word (or wide character) that would overflow it.
    int current = 0;
    int wordWidth = 0;
    int widest = 0;
    ++lineCount;
    auto flushWord = [&] {
      // A word wider than width on an empty line stays there and overflows.
      if (current > 0 && current + wordWidth > width) {
        widest = std::max(widest, current);
        ++lineCount;
        current = 0;
      }
      current += wordWidth;
      wordWidth = 0;
    };
    for (std::size_t i = 0; i < line.size();) {
      const char32_t cp = nextCodePoint(line, i);
      wordWidth += charWidth(font, cp);
      // A space belongs to the word before it, and a wide character ends a word by itself.
      if (cp == U' ' || isWideCharacter(cp)) flushWord();
    }
    flushWord();
    widest = std::max(widest, current);
    // The width is clamped, so an overflowing word reports width. Every input line, even an empty
    // one, counts as at least one line.
    extent.width = std::max(extent.width, std::min(widest, width));
  }
  extent.height = lineCount * lineHeight(font);
  return extent;
}

}  // namespace zelkor::ui
