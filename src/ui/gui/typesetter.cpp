/*
 * Turns the program's fonts into toolkit font slots, then lays texts out and draws them in the
 * same current font, so a measured block matches its drawing. layOut picks the slot, makes it the
 * toolkit's current font and measures each line through layoutLines. draw sets that font again
 * from the block, because other drawing may have changed it in between. The file also converts the
 * forms' colours and escapes captions for the toolkit's labels.
 */
#include "ui/gui/typesetter.h"

#include "ui/gui/text_layout.h"

#include <FL/Fl.H>
#include "ui/gui/toolkit_draw.h"

#include <algorithm>

namespace zelkor::ui::gui {

Fl_Font Typesetter::slotFor(const Font& font, std::string_view text) {
  const Face face = fonts_.faceFor(font, text);
  // Slots are cached per Face, so different texts that map to the same face share one slot.
  if (auto it = slots_.find(face); it != slots_.end()) return it->second;
  // The toolkit's Xft names start with the style: ' ' regular, 'B' bold, 'I' italic, 'P' both.
  const char style = face.bold && face.italic ? 'P' : face.bold ? 'B' : face.italic ? 'I' : ' ';
  // A deque keeps its earlier names in place when it grows, so the pointers already handed to
  // set_font stay valid.
  slotNames_.push_back(style + face.family);
  const Fl_Font slot = nextSlot_++;
  Fl::set_font(slot, slotNames_.back().c_str());
  slots_.emplace(face, slot);
  return slot;
}

TextBlock Typesetter::layOut(const Font& font, std::string_view text,
                             std::optional<int> wrapWidth) {
  TextBlock block;
  block.face = slotFor(font, text);
  block.size = std::max(1, font.pixelHeight);
  fl_font(block.face, block.size);
  // East Asian fonts fill their whole height with the glyphs; lines keep a little room
  // between them, as the desktop's fonts have.
  block.lineHeight = std::max(fl_height(), (block.size * 23 + 19) / 20);
  // The extra room is halved and put above the text: a line height of 23 over a font height of 20
  // gives a leading of 1.
  block.leading = (block.lineHeight - fl_height()) / 2;
  block.descent = fl_descent();
  block.lines = layoutLines(text, wrapWidth, [](std::string_view piece) {
    return static_cast<int>(fl_width(piece.data(), static_cast<int>(piece.size())) + 0.5);
  });
  for (const std::string& line : block.lines)
    block.width = std::max(block.width, static_cast<int>(fl_width(line.c_str()) + 0.5));
  return block;
}

void Typesetter::draw(const TextBlock& block, int x, int y, int w, Alignment alignment,
                      Fl_Color color, bool underline, std::optional<std::size_t> mark) const {
  fl_font(block.face, block.size);
  fl_color(color);
  int top = y;
  bool first = true;
  for (const std::string& line : block.lines) {
    const int lineWidth = static_cast<int>(fl_width(line.c_str()) + 0.5);
    const int left = alignment == Alignment::Left    ? x
                     : alignment == Alignment::Right ? x + w - lineWidth
                                                     : x + (w - lineWidth) / 2;
    const int baseline = top + block.leading + fl_height() - block.descent;
    fl_draw(line.c_str(), static_cast<int>(line.size()), left, baseline);
    if (underline && lineWidth > 0) fl_xyline(left, baseline + 1, left + lineWidth - 1);
    if (first && mark && *mark < line.size()) {
      // A mark on a multi-byte character is stretched over its continuation bytes, so the whole
      // character gets underlined.
      std::size_t end = *mark + 1;
      while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
      const int from = left + static_cast<int>(fl_width(line.c_str(), static_cast<int>(*mark)));
      const int to = left + static_cast<int>(fl_width(line.c_str(), static_cast<int>(end)));
      if (to > from) fl_xyline(from, baseline + 1, to - 1);
    }
    first = false;
    top += block.lineHeight;
  }
}

Fl_Color toolkitColor(Color color) {
  if (isSystemColor(color)) {
    switch (color & 0xFF) {
      case 5:  // window background
        return fl_rgb_color(255, 255, 255);
      case 8:  // window text
        return FL_BLACK;
      case 26:  // hot light
        return fl_rgb_color(0, 102, 204);
      default:  // button face and the rest of the 3-D surfaces
        return fl_rgb_color(236, 233, 216);
    }
  }
  // Red is the low byte: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
  return fl_rgb_color(static_cast<uchar>(color & 0xFF), static_cast<uchar>((color >> 8) & 0xFF),
                      static_cast<uchar>((color >> 16) & 0xFF));
}

// Only '@' is doubled, so "a@b" becomes "a@@b" while '&' still marks the accelerator.
std::string buttonLabel(std::string_view caption) {
  std::string label;
  for (char c : caption) {
    if (c == '@') label += '@';
    label += c;
  }
  return label;
}

std::string literalLabel(std::string_view text) {
  std::string label;
  for (char c : text) {
    if (c == '@' || c == '&') label += c;
    label += c;
  }
  return label;
}

}  // namespace zelkor::ui::gui
