#pragma once
// Texts on the screen: the toolkit's font slots for the faces that FontMap chooses, measuring
// and drawing with the same line layout, and the forms' colours as toolkit colours.
#include <FL/Enumerations.H>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/graphics.h"
#include "ui/gui/font_map.h"

namespace zelkor::ui::gui {

// A text laid out in one face: what a label or box draws, and how much room it takes.
struct TextBlock {
  std::vector<std::string> lines;
  Fl_Font face = FL_HELVETICA;
  int size = 11;
  int lineHeight = 13;
  int descent = 3;
  int leading = 0;  // room above each line's text that the font itself does not leave
  int width = 0;    // the widest line
  int height() const { return lineHeight * static_cast<int>(lines.size()); }
};

class Typesetter {
 public:
  // The toolkit's font slot for `font` drawing `text` (a face that has all its characters).
  Fl_Font slotFor(const Font& font, std::string_view text);
  // The text's lines in `font`, wrapped to `wrapWidth` when given.
  TextBlock layOut(const Font& font, std::string_view text,
                   std::optional<int> wrapWidth = std::nullopt);
  // Draws the block's lines inside the box, each line aligned; `underline` draws the font's
  // underline; `mark` underlines one character of the first line (an accelerator), by byte.
  void draw(const TextBlock& block, int x, int y, int w, Alignment alignment, Fl_Color color,
            bool underline = false, std::optional<std::size_t> mark = std::nullopt) const;

  FontMap& fonts() { return fonts_; }

 private:
  FontMap fonts_;
  std::map<Face, Fl_Font> slots_;
  std::deque<std::string> slotNames_;  // the toolkit keeps the pointers it is given
  Fl_Font nextSlot_ = FL_FREE_FONT;
};

// The forms' colours (0x00BBGGRR, or a system colour) as toolkit colours; system colours take
// the classic desktop theme's values.
Fl_Color toolkitColor(Color color);

// The caption as the toolkit's labels take it: "@" is not a symbol, "&" marks stay accelerators.
std::string buttonLabel(std::string_view caption);
// A text shown literally by the toolkit's labels and menus: neither "&" nor "@" is special.
std::string literalLabel(std::string_view text);

}  // namespace zelkor::ui::gui
