#include "ui/gui/text_layout.h"

#include <algorithm>

#include "ui/text_units.h"

namespace zelkor::ui::gui {

namespace {

std::size_t sequenceLength(unsigned char b) {
  return b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
}

char32_t decode(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (s.size() == 1) return b;
  char32_t c = b & (0x7F >> s.size());
  for (std::size_t k = 1; k < s.size(); ++k) c = c << 6 | (static_cast<unsigned char>(s[k]) & 0x3F);
  return c;
}

// Marks and small kana that stay with the character before them: no line starts with one.
bool isClosing(char32_t c) {
  switch (c) {
    case U'、':
    case U'。':
    case U'，':
    case U'．':
    case U'！':
    case U'？':
    case U'：':
    case U'；':
    case U'）':
    case U'」':
    case U'』':
    case U'】':
    case U'〕':
    case U'ー':
    case U'ぁ':
    case U'ぃ':
    case U'ぅ':
    case U'ぇ':
    case U'ぉ':
    case U'っ':
    case U'ゃ':
    case U'ゅ':
    case U'ょ':
    case U'ァ':
    case U'ィ':
    case U'ゥ':
    case U'ェ':
    case U'ォ':
    case U'ッ':
    case U'ャ':
    case U'ュ':
    case U'ョ':
    case U'!':
    case U'?':
    case U',':
    case U'.':
    case U')':
    case U':':
    case U';':
      return true;
    default:
      return false;
  }
}

// Pieces between which a line may break: a word with the blanks after it, or one wide character
// with the closing marks after it.
std::vector<std::string_view> breakPieces(std::string_view line) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  bool afterBlank = false;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t length =
        std::min(sequenceLength(static_cast<unsigned char>(line[i])), line.size() - i);
    const char32_t c = decode(line.substr(i, length));
    const bool blank = c == U' ' || c == U'\t' || c == U'\u3000';
    const bool breakBefore =
        i > start && !blank && !isClosing(c) && (afterBlank || isWideCharacter(c));
    if (breakBefore) {
      pieces.push_back(line.substr(start, i - start));
      start = i;
    }
    i += length;
    // A wide character ends its piece unless closing marks follow it.
    afterBlank = blank || isWideCharacter(c);
  }
  if (start < line.size()) pieces.push_back(line.substr(start));
  return pieces;
}

std::string_view trimEnd(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool startsWide(std::string_view piece) {
  const std::size_t length =
      std::min(sequenceLength(static_cast<unsigned char>(piece[0])), piece.size());
  return isWideCharacter(decode(piece.substr(0, length)));
}

std::string joined(const std::vector<std::string_view>& pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

}  // namespace

std::vector<std::string> layoutLines(std::string_view text, std::optional<int> wrapWidth,
                                     const MeasureLine& width) {
  std::vector<std::string> lines;
  for (std::string_view line : splitLines(text)) {
    if (!wrapWidth) {
      lines.emplace_back(line);
      continue;
    }
    std::vector<std::vector<std::string_view>> rows(1);
    std::string current;
    for (std::string_view piece : breakPieces(line)) {
      std::string candidate = current + std::string(piece);
      if (!current.empty() && width(trimEnd(candidate)) > *wrapWidth) {
        rows.push_back({piece});
        current = std::string(piece);
      } else {
        rows.back().push_back(piece);
        current = std::move(candidate);
      }
    }
    // One East Asian character left alone on the last line with its closing marks ("す。")
    // reads as a stray: the line before gives it its last character too, when that fits.
    if (rows.size() >= 2) {
      std::vector<std::string_view>& last = rows.back();
      std::vector<std::string_view>& before = rows[rows.size() - 2];
      if (last.size() == 1 && startsWide(last.front()) && before.size() >= 2 &&
          startsWide(before.back()) &&
          width(trimEnd(std::string(before.back()) + std::string(last.front()))) <= *wrapWidth) {
        last.insert(last.begin(), before.back());
        before.pop_back();
      }
    }
    for (const auto& row : rows) lines.emplace_back(trimEnd(joined(row)));
  }
  return lines;
}

}  // namespace zelkor::ui::gui
