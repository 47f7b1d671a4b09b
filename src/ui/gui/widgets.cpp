/*
 * Puts the forms' controls on the screen as toolkit widgets. Each view copies what it shows from
 * its control in set and paints only from those copies in draw, so a change reaches the screen
 * only after set runs again. Labels and frames lay out their text once, in set, through a
 * Typesetter they hold by reference, so that Typesetter must outlive them. Shared helpers draw the
 * desktop's two-tone 3-D edges. Message-box icons are drawn in code and serve as the fallback when
 * a name is not one of the program's pictures.
 */
#include "ui/gui/widgets.h"

#include <FL/Fl.H>
#include "ui/gui/toolkit_draw.h"

#include <algorithm>

#include "ui/accelerator.h"
#include "ui/gui/pictures.h"

namespace zelkor::ui::gui {

namespace {

// Where the accelerator mark puts its underline in the shown text, by byte.
std::optional<std::size_t> acceleratorPosition(std::string_view caption) {
  // Counts the bytes of the text as it is shown, where '&&' shows as one '&'. A single '&' returns
  // the count so far, so "Save &As" gives 5, the 'A' of "Save As". A '&' at the very end gives no
  // mark.
  std::size_t shown = 0;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '&') {
      ++shown;
      continue;
    }
    if (i + 1 < caption.size() && caption[i + 1] == '&') {
      ++shown;
      ++i;
      continue;
    }
    if (i + 1 < caption.size()) return shown;
  }
  return std::nullopt;
}

// The two tones of a sunken or raised edge, as the desktop's 3-D controls draw them.
Fl_Color shadowTone() {
  return fl_rgb_color(160, 160, 160);
}
Fl_Color lightTone() {
  return FL_WHITE;
}

// A rectangle whose top and left edges are `first` and bottom and right edges `second`.
void frame(int x, int y, int w, int h, Fl_Color first, Fl_Color second) {
  fl_color(first);
  // The top and left edges stop one pixel short of the far corners, which the bottom and right
  // edges, drawn afterwards, own. With w of 10 the top runs from x to x+8 and the bottom from x to
  // x+9.
  fl_xyline(x, y, x + w - 2);
  fl_yxline(x, y, y + h - 2);
  fl_color(second);
  fl_xyline(x, y + h - 1, x + w - 1);
  fl_yxline(x + w - 1, y, y + h - 1);
}

// A line that is a groove (lowered) or a ridge (raised): two parallel lines of the two tones.
void edge(bool horizontal, int x, int y, int length, BevelCut cut) {
  const Fl_Color first = cut == BevelCut::Raised ? lightTone() : shadowTone();
  const Fl_Color second = cut == BevelCut::Raised ? shadowTone() : lightTone();
  fl_color(first);
  // The two lines lie side by side, one pixel apart. Raised puts the light line first and lowered
  // puts the shadow line first.
  horizontal ? fl_xyline(x, y, x + length - 1) : fl_yxline(x, y, y + length - 1);
  fl_color(second);
  horizontal ? fl_xyline(x, y + 1, x + length - 1) : fl_yxline(x + 1, y, y + length - 1);
}

}  // namespace

void drawIcon(BoxType type, int x, int y) {
  switch (type) {
    case BoxType::Information:
    case BoxType::Question:
      fl_color(fl_rgb_color(28, 92, 184));
      // Every icon stays inside a 32 x 32 box: the discs are 30 across, set in by 1.
      fl_pie(x + 1, y + 1, 30, 30, 0, 360);
      fl_color(FL_WHITE);
      if (type == BoxType::Information) {
        fl_rectf(x + 14, y + 7, 4, 4);
        fl_rectf(x + 14, y + 13, 4, 12);
        fl_rectf(x + 12, y + 23, 8, 2);
      } else {
        fl_font(FL_HELVETICA_BOLD, 24);
        fl_draw("?", x + 16 - static_cast<int>(fl_width("?")) / 2, y + 25);
      }
      break;
    case BoxType::Warning:
      fl_color(fl_rgb_color(255, 204, 0));
      fl_polygon(x + 16, y + 2, x + 31, y + 29, x + 1, y + 29);
      fl_color(fl_rgb_color(140, 100, 0));
      fl_loop(x + 16, y + 2, x + 31, y + 29, x + 1, y + 29);
      fl_color(FL_BLACK);
      fl_rectf(x + 15, y + 11, 3, 11);
      fl_rectf(x + 15, y + 24, 3, 3);
      break;
    case BoxType::Error:
      fl_color(fl_rgb_color(204, 24, 24));
      fl_pie(x + 1, y + 1, 30, 30, 0, 360);
      fl_color(FL_WHITE);
      fl_line_style(FL_SOLID | FL_CAP_ROUND, 4);
      fl_line(x + 11, y + 11, x + 21, y + 21);
      fl_line(x + 21, y + 11, x + 11, y + 21);
      fl_line_style(0);
      break;
    case BoxType::None:
      break;
  }
}

BoxType iconOfPicture(std::string_view picture) {
  // Unlike drawPicture, these names match regardless of case. Any other name gives None, for which
  // drawIcon draws nothing.
  if (equalsIgnoringCase(picture, "warning")) return BoxType::Warning;
  if (equalsIgnoringCase(picture, "error")) return BoxType::Error;
  if (equalsIgnoringCase(picture, "information")) return BoxType::Information;
  if (equalsIgnoringCase(picture, "question")) return BoxType::Question;
  return BoxType::None;
}

// ---- labels ----------------------------------------------------------------------------------

LabelView::LabelView(Typesetter& type) : Fl_Widget(0, 0, 1, 1), type_(type) {}

void LabelView::set(const Label& label, Fl_Color background) {
  const std::string shown = shownText(label.caption(), label.showAccelChar());
  // Wrapping uses the label's own width. The block is computed here once, not on every draw.
  block_ = type_.layOut(label.font(), shown,
                        label.wordWrap() ? std::optional<int>(label.width()) : std::nullopt);
  alignment_ = label.alignment();
  text_ = toolkitColor(label.font().color);
  // A transparent label takes the background its parent passes in.
  background_ = label.transparent() ? background : toolkitColor(label.color());
  underline_ = label.font().style.underline;
  enabled_ = label.usable();
  // The mark is a byte index into the shown text, and it is computed only when the label shows its
  // accelerator.
  mark_ = label.showAccelChar() ? acceleratorPosition(label.caption()) : std::nullopt;
}

void LabelView::draw() {
  // Clipping keeps text wider than the label from painting over its neighbours.
  fl_push_clip(x(), y(), w(), h());
  fl_color(background_);
  fl_rectf(x(), y(), w(), h());
  if (enabled_) {
    type_.draw(block_, x(), y(), w(), alignment_, text_, underline_, mark_);
  } else {
    // Disabled texts are etched: a light copy under a grey one.
    type_.draw(block_, x() + 1, y() + 1, w(), alignment_, FL_WHITE, underline_, mark_);
    // The grey copy lands one pixel up and to the left of the white one, which leaves the etched
    // edge.
    type_.draw(block_, x(), y(), w(), alignment_, FL_DARK2, underline_, mark_);
  }
  fl_pop_clip();
}

// ---- buttons ---------------------------------------------------------------------------------

ButtonView::ButtonView() : Fl_Button(0, 0, 1, 1) {
  // visible_focus lets the button take keyboard focus, and the Enter handling in handle depends on
  // that focus.
  visible_focus(1);
}

void ButtonView::set(Typesetter& type, const Font& font, std::string_view caption, bool isDefault,
                     bool isCancel) {
  const std::string label = buttonLabel(caption);
  // The label is copied into the widget only when it has changed.
  if (label != label_) {
    label_ = label;
    copy_label(label_.c_str());
  }
  // The face is chosen for the caption without its accelerator marks.
  labelfont(type.slotFor(font, stripAccelerator(caption)));
  labelsize(std::max(1, font.pixelHeight));
  labelcolor(toolkitColor(font.color));
  default_ = isDefault;
  cancel_ = isCancel;
}

int ButtonView::handle(int event) {
  const int key = Fl::event_key();
  const bool enter = key == FL_Enter || key == FL_KP_Enter;
  const bool plain = !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META));
  // Enter on the focused button presses it, whether or not it is the default button.
  if (event == FL_KEYBOARD && Fl::focus() == this && enter && plain) {
    do_callback();
    return 1;
  }
  // Keys that no focused widget used arrive as shortcuts. Plain Enter presses the default button
  // and plain Escape presses the cancel button; a key with any modifier goes on to Fl_Button.
  if (event == FL_SHORTCUT && plain && ((enter && default_) || (key == FL_Escape && cancel_))) {
    do_callback();
    return 1;
  }
  return Fl_Button::handle(event);
}

void ButtonView::draw() {
  Fl_Button::draw();
  // The default button carries the dark outline that tells Enter presses it.
  if (default_ && active_r()) {
    fl_color(FL_BLACK);
    fl_rect(x(), y(), w(), h());
  }
}

// ---- lists -----------------------------------------------------------------------------------

ListView::ListView() : Fl_Choice(0, 0, 1, 1) {
  visible_focus(1);
  down_box(FL_BORDER_BOX);
}

void ListView::set(Typesetter& type, const ComboBox& list) {
  std::string all;
  for (const std::string& item : list.items()) all += item;
  // One face is chosen for all the items joined together, so that face has every item's
  // characters.
  const Fl_Font face = type.slotFor(list.font(), all);
  const int size = std::max(1, list.font().pixelHeight);
  textfont(face);
  textsize(size);
  color(toolkitColor(list.color()));
  std::vector<std::string> labels;
  for (const std::string& item : list.items()) labels.push_back(literalLabel(item));
  if (labels != labels_ || items_.empty() || items_.front().labelfont_ != face) {
    // The menu is detached first because it points into items_, whose storage assign may
    // reallocate.
    menu(nullptr);
    labels_ = std::move(labels);
    // The extra value-initialised item, whose text is null, ends the toolkit's menu array.
    items_.assign(labels_.size() + 1, Fl_Menu_Item{});
    for (std::size_t i = 0; i < labels_.size(); ++i) {
      items_[i].text = labels_[i].c_str();
      items_[i].labelfont_ = face;
      items_[i].labelsize_ = size;
      items_[i].labelcolor_ = toolkitColor(list.font().color);
    }
    menu(items_.data());
  }
  // An index outside the list selects nothing.
  value(list.itemIndex() >= 0 && list.itemIndex() < list.itemCount() ? list.itemIndex() : -1);
}

// ---- progress bars ---------------------------------------------------------------------------

ProgressView::ProgressView() : Fl_Widget(0, 0, 1, 1) {}

void ProgressView::set(const ProgressBar& bar) {
  min_ = bar.min();
  max_ = bar.max();
  position_ = bar.position();
  smooth_ = bar.smooth();
}

void ProgressView::draw() {
  fl_rectf(x(), y(), w(), h(), FL_WHITE);
  frame(x(), y(), w(), h(), shadowTone(), lightTone());
  const int span = max_ - min_;
  // When max is not above min, only the empty frame shows.
  if (span <= 0) return;
  const int inner = w() - 4;
  // The product is taken in long long so that a large range cannot overflow: with inner 100, a
  // range of 0 to 200 and position 50, the bar fills 25.
  const int filled = static_cast<int>(static_cast<long long>(inner) *
                                      std::clamp(position_ - min_, 0, span) / span);
  const Fl_Color bar = fl_rgb_color(49, 106, 197);
  if (smooth_) {
    fl_rectf(x() + 2, y() + 2, filled, h() - 4, bar);
    return;
  }
  // Each segment is two thirds of the inner height, at least 4, with 2-pixel gaps. An inner height
  // of 14 gives 9-pixel blocks at 0, 11 and 22, and a filled width of 25 cuts the third block to
  // 3.
  const int block = std::max(4, (h() - 4) * 2 / 3);
  for (int left = 0; left < filled; left += block + 2)
    fl_rectf(x() + 2 + left, y() + 2, std::min(block, filled - left), h() - 4, bar);
}

// ---- memos -----------------------------------------------------------------------------------

MemoView::MemoView() : Fl_Multiline_Output(0, 0, 1, 1) {}

void MemoView::set(Typesetter& type, const Memo& memo) {
  const std::string text = memo.text();
  textfont(type.slotFor(memo.font(), text));
  textsize(std::max(1, memo.font().pixelHeight));
  textcolor(toolkitColor(memo.font().color));
  color(toolkitColor(memo.color()));
  wrap(memo.wordWrap() ? 1 : 0);
  // The value is set only when the text changes, not on every sync.
  if (text != text_) {
    text_ = text;
    value(text_.c_str());
  }
}

// ---- pictures, bevels, frames ----------------------------------------------------------------

ImageView::ImageView() : Fl_Widget(0, 0, 1, 1) {}

void ImageView::set(const Image& image, Fl_Color background) {
  picture_ = image.picture();
  icon_ = iconOfPicture(picture_);
  center_ = image.center();
  color(background);
}

void ImageView::draw() {
  fl_push_clip(x(), y(), w(), h());
  fl_rectf(x(), y(), w(), h(), color());
  const int left = center_ ? x() + (w() - 32) / 2 : x();
  const int top = center_ ? y() + (h() - 32) / 2 : y();
  // A named picture is always drawn from the top left corner. Only the fallback icon is centred,
  // in a 32 x 32 box, when center is set.
  if (!drawPicture(picture_, x(), y())) drawIcon(icon_, left, top);
  fl_pop_clip();
}

BevelView::BevelView() : Fl_Widget(0, 0, 1, 1) {}

void BevelView::set(const Bevel& bevel) {
  shape_ = bevel.shape();
  cut_ = bevel.style();
}

void BevelView::draw() {
  switch (shape_) {
    case BevelShape::Box:
      // A Box whose cut is neither raised nor lowered draws no edge.
      if (cut_ == BevelCut::Raised) frame(x(), y(), w(), h(), lightTone(), shadowTone());
      if (cut_ == BevelCut::Lowered) frame(x(), y(), w(), h(), shadowTone(), lightTone());
      break;
    case BevelShape::Frame: {
      // A groove (or ridge) all round: two nested frames of opposite tones.
      const bool raised = cut_ == BevelCut::Raised;
      // Each of the two frames uses one tone on all four sides, offset by a pixel from the other.
      // Shadow outside and light inside make a groove; light then shadow make a ridge.
      frame(x(), y(), w() - 1, h() - 1, raised ? lightTone() : shadowTone(),
            raised ? lightTone() : shadowTone());
      frame(x() + 1, y() + 1, w() - 1, h() - 1, raised ? shadowTone() : lightTone(),
            raised ? shadowTone() : lightTone());
      break;
    }
    case BevelShape::TopLine:
      edge(true, x(), y(), w(), cut_);
      break;
    case BevelShape::BottomLine:
      // The line sits two pixels above the bottom, so both of its lines stay inside the widget.
      edge(true, x(), y() + h() - 2, w(), cut_);
      break;
    case BevelShape::LeftLine:
      edge(false, x(), y(), h(), cut_);
      break;
    case BevelShape::RightLine:
      edge(false, x() + w() - 2, y(), h(), cut_);
      break;
    case BevelShape::Spacer:
      break;
  }
}

FrameView::FrameView(Typesetter& type) : Fl_Widget(0, 0, 1, 1), type_(type) {}

void FrameView::set(const GroupBox& group, Fl_Color background) {
  group_ = true;
  caption_ = type_.layOut(group.font(), stripAccelerator(group.caption()));
  text_ = toolkitColor(group.font().color);
  background_ = background;
}

void FrameView::set(const Panel& panel, Fl_Color background) {
  group_ = false;
  caption_ = type_.layOut(panel.font(), stripAccelerator(panel.caption()));
  cut_ = panel.bevelOuter();
  singleBorder_ = panel.singleBorder();
  text_ = toolkitColor(panel.font().color);
  // A panel fills with its own colour, not with the background passed in.
  background_ = toolkitColor(panel.color());
  (void)background;
}

void FrameView::draw() {
  if (group_) {
    // The frame runs through the middle of the caption, which sits on a gap in the top line.
    const int top = y() + caption_.lineHeight / 2;
    frame(x(), top, w() - 1, h() - (top - y()) - 1, shadowTone(), shadowTone());
    frame(x() + 1, top + 1, w() - 1, h() - (top - y()) - 1, lightTone(), lightTone());
    if (caption_.width > 0) {
      // The strip starts at x+6 and leaves two pixels on each side of the caption drawn at x+8,
      // cutting the gap into the top line.
      fl_rectf(x() + 6, y(), caption_.width + 4, caption_.lineHeight, background_);
      type_.draw(caption_, x() + 8, y(), caption_.width, Alignment::Left, text_);
    }
    return;
  }
  fl_rectf(x(), y(), w(), h(), background_);
  // A single border takes precedence over the bevel cut.
  if (singleBorder_) {
    fl_color(FL_BLACK);
    fl_rect(x(), y(), w(), h());
  } else if (cut_ == BevelCut::Raised) {
    frame(x(), y(), w(), h(), lightTone(), shadowTone());
  } else if (cut_ == BevelCut::Lowered) {
    frame(x(), y(), w(), h(), shadowTone(), lightTone());
  }
  // The caption is centred both ways in the panel.
  type_.draw(caption_, x(), y() + (h() - caption_.height()) / 2, w(), Alignment::Center, text_);
}

}  // namespace zelkor::ui::gui
