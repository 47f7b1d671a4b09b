/*
 * Creates fonts and solid brushes on first request and keeps each in a map keyed by what made it,
 * so later requests get the same handle until the destructor deletes them. Before a font is made,
 * faceFor picks the face and character set from the text. colorRef turns design colours into
 * COLORREFs, and measure borrows the cached fonts to size text on a memory device context.
 */
#include "ui/win32/gdi_resources.h"

#include <windows.h>

#include <algorithm>

#include "ui/accelerator.h"
#include "ui/win32/wide_text.h"

namespace zelkor::ui::win32 {

namespace {

// Tests one UTF-16 unit against fixed ranges; on Windows wchar_t is 16 bits, so only characters of
// the basic plane are compared.
bool isKana(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
         (c >= 0xFF66 && c <= 0xFF9F);
}

bool isEastAsian(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF);
}

}  // namespace

// For example, Arial with a text holding an ideograph gets PMingLiU and Big5, but MS Gothic when
// the text also has a kana.
FaceChoice faceFor(const Font& font, std::string_view text) {
  FaceChoice choice{font.name, font.charset};
  if (font.charset == kShiftJisCharset || font.charset == kChineseBig5Charset) return choice;
  bool eastAsian = false, kana = false;
  for (wchar_t c : widen(text)) {
    eastAsian = eastAsian || isEastAsian(c);
    kana = kana || isKana(c);
  }
  if (!eastAsian) return choice;
  if (kana || equalsIgnoringCase(font.name, "MS Gothic")) return {"MS Gothic", kShiftJisCharset};
  return {"PMingLiU", kChineseBig5Charset};
}

std::uint32_t colorRef(Color color) {
  // For a system colour the low byte is the index passed to GetSysColor; any other colour keeps
  // its low 24 bits.
  if (isSystemColor(color)) return GetSysColor(static_cast<int>(color & 0xFF));
  return color & 0xFFFFFF;
}

GdiResources::GdiResources() = default;

GdiResources::~GdiResources() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
  for (auto& [key, brush] : brushes_) DeleteObject(brush);
}

HFONT__* GdiResources::font(const Font& font, std::string_view text) {
  const FaceChoice face = faceFor(font, text);
  // The key holds the chosen face, not the design name, so one design font drawing Latin and
  // ideograph texts caches two fonts.
  const FontKey key{face.face,         face.charset,         font.pixelHeight,    font.style.bold,
                    font.style.italic, font.style.underline, font.style.strikeOut};
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  // A negative height asks for the character height, as the designer's font sizes give it.
  HFONT made =
      CreateFontW(-std::max(1, font.pixelHeight), 0, 0, 0, font.style.bold ? FW_BOLD : FW_NORMAL,
                  font.style.italic, font.style.underline, font.style.strikeOut,
                  static_cast<DWORD>(face.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, widen(face.face).c_str());
  // On failure the stock GUI font is stored under the key, so creation is not tried again.
  if (!made) made = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts_.emplace(key, made);
  return made;
}

HBRUSH__* GdiResources::brush(Color color) {
  const std::uint32_t ref = colorRef(color);
  // Keyed by COLORREF, so a system colour and an equal plain colour share one brush.
  if (auto it = brushes_.find(ref); it != brushes_.end()) return it->second;
  HBRUSH made = CreateSolidBrush(ref);
  brushes_.emplace(ref, made);
  return made;
}

TextExtent GdiResources::measure(const Font& font, std::string_view text,
                                 std::optional<int> wrapWidth) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, this->font(font, text));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  TextExtent extent{0, metrics.tmHeight};
  const std::wstring wide = widen(text);
  if (!wide.empty()) {
    // Without wrapping the width starts at 0 and DT_CALCRECT widens it to the longest line;
    // DT_NOPREFIX counts "&" as a character.
    RECT area{0, 0, wrapWidth ? std::max(1, *wrapWidth) : 0, 0};
    UINT format = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS;
    if (wrapWidth) format |= DT_WORDBREAK;
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &area, format);
    // An empty last line still leaves the height at one line of the font.
    extent = {area.right - area.left, std::max<int>(area.bottom - area.top, metrics.tmHeight)};
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return extent;
}

}  // namespace zelkor::ui::win32
