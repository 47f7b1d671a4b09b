#pragma once
// Colours, fonts and text extents as the forms describe them.
#include <cstdint>
#include <string>
#include <string_view>

namespace zelkor::ui {

// A colour in the designer's 0x00BBGGRR layout (navy is 0x800000). Values with the top byte 0xFF
// name a system colour by its index instead, so the front end can resolve them to its theme.
using Color = std::uint32_t;

constexpr Color rgb(unsigned r, unsigned g, unsigned b) {
  return (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF);
}
constexpr bool isSystemColor(Color c) {
  return (c & 0xFF000000u) == 0xFF000000u;
}

inline constexpr Color clBlack = 0x000000;
inline constexpr Color clMaroon = 0x000080;
inline constexpr Color clGreen = 0x008000;
inline constexpr Color clNavy = 0x800000;
inline constexpr Color clGray = 0x808080;
inline constexpr Color clSilver = 0xC0C0C0;
inline constexpr Color clRed = 0x0000FF;
inline constexpr Color clBlue = 0xFF0000;
inline constexpr Color clWhite = 0xFFFFFF;
inline constexpr Color clWindow = 0xFF000005;
inline constexpr Color clWindowText = 0xFF000008;
inline constexpr Color clBtnFace = 0xFF00000F;
inline constexpr Color clHotLight = 0xFF00001A;

// Character sets of the fonts, as the forms name them.
inline constexpr int kAnsiCharset = 0;
inline constexpr int kDefaultCharset = 1;
inline constexpr int kShiftJisCharset = 128;
inline constexpr int kChineseBig5Charset = 136;

struct FontStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool operator==(const FontStyle&) const = default;
};

// One representation for both ways the designer gives a size: the character height in pixels.
// A size in points converts at 96 pixels per inch, rounding as the designer does (9 pt = 12 px,
// 8 pt = 11 px).
struct Font {
  std::string name = "MS Sans Serif";
  int pixelHeight = 11;
  FontStyle style;
  Color color = clWindowText;
  int charset = kDefaultCharset;

  int size() const { return (pixelHeight * 72 + 48) / 96; }
  void setSize(int points) { pixelHeight = (points * 96 + 36) / 72; }
  static Font pixels(std::string name, int pixelHeight, FontStyle style = {},
                     Color color = clWindowText) {
    return Font{std::move(name), pixelHeight, style, color, kDefaultCharset};
  }
  static Font points(std::string name, int points, FontStyle style = {},
                     Color color = clWindowText) {
    Font f{std::move(name), 0, style, color, kDefaultCharset};
    f.setSize(points);
    return f;
  }
  bool operator==(const Font&) const = default;
};

enum class Alignment { Left, Right, Center };
enum class Cursor { Default, HourGlass };

struct TextExtent {
  int width = 0;
  int height = 0;
  bool operator==(const TextExtent&) const = default;
};

// A font-independent estimate of the space a text takes: about half the font height per narrow
// character, a full height per East Asian wide character, and a line per "\n", "\r" or "\r\n".
// Front ends with real fonts measure instead; layouts that only need to be plausible use this.
TextExtent approximateTextExtent(const Font& font, std::string_view text);

// The same estimate for a text wrapped at word boundaries into lines of at most `width` pixels.
TextExtent approximateWrappedExtent(const Font& font, std::string_view text, int width);

}  // namespace zelkor::ui
