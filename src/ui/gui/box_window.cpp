/*
 * Builds a fixed-size modal toolkit window for a MessageBox, with an optional icon and laid-out
 * text on top and a centred row of buttons below, centred on the screen. Each button carries a
 * heap-allocated Pressed record pointing at the window's action sink, and pressing it sends the
 * caption as a line; the destructor frees the records. Closing by the title bar or Escape becomes
 * a line only when the box has a Cancel button or only an OK button.
 */
#include "ui/gui/box_window.h"

#include <FL/Fl.H>
#include "ui/gui/toolkit_draw.h"

#include <algorithm>

#include "ui/accelerator.h"
#include "ui/box_layout.h"
#include "ui/gui/widgets.h"

namespace zelkor::ui::gui {

namespace {

using namespace box_layout;

class TextView : public Fl_Widget {
 public:
  TextView(int x, int y, Typesetter& type, TextBlock block)
      : Fl_Widget(x, y, block.width, block.height()), type_(type), block_(std::move(block)) {}
  void draw() override { type_.draw(block_, x(), y(), w(), Alignment::Left, FL_BLACK); }

 private:
  Typesetter& type_;
  TextBlock block_;
};

class IconView : public Fl_Widget {
 public:
  IconView(int x, int y, BoxType type) : Fl_Widget(x, y, kIcon, kIcon), type_(type) {}
  void draw() override { drawIcon(type_, x(), y()); }

 private:
  BoxType type_;
};

struct Pressed {
  BoxWindow* window;
  std::string line;
  const ActionSink* sink;
};

}  // namespace

Font BoxWindow::textFont() {
  return Font::pixels("Tahoma", 12);
}

BoxWindow::BoxWindow(const MessageBox& box, Typesetter& type, ActionSink actions, int screenWidth,
                     int screenHeight)
    : Fl_Double_Window(0, 0, 1, 1), actions_(std::move(actions)) {
  const Font font = textFont();
  TextBlock text = type.layOut(font, box.text(), kTextWidth);
  const bool icon = box.type() != BoxType::None;
  const int textLeft = kMargin + (icon ? kIcon + kMargin : 0);
  const int bodyHeight = std::max(icon ? kIcon : 0, text.height());
  // The text is centred vertically against the icon when the icon is taller.
  const int textTop = kMargin + (bodyHeight - text.height()) / 2;

  std::vector<ButtonView*> buttons;
  int rowWidth = 0;
  for (const BoxButton& b : box.buttons()) {
    auto* button = new ButtonView;
    button->set(type, font, ShownCaption(b.caption), buttons.empty(), false);
    fl_font(button->labelfont(), button->labelsize());
    // The caption is measured without its accelerator mark, in the button's font: 24 pixels of
    // padding, at least 75.
    const int width =
        std::max(75, static_cast<int>(fl_width(stripAccelerator(b.caption).c_str())) + 24);
    button->size(width, kButtonHeight);
    // The line sent is the caption as given, accelerator marks kept.
    button->user_data(new Pressed{this, b.caption, &actions_});
    button->callback([](Fl_Widget*, void* data) {
      auto* p = static_cast<Pressed*>(data);
      (*p->sink)(p->window, p->line);
    });
    rowWidth += (buttons.empty() ? 0 : kButtonSpacing) + width;
    buttons.push_back(button);
    hasCancel_ = hasCancel_ || b.result == kIdCancel;
  }
  okOnly_ = box.buttons().size() == 1 && box.buttons().front().result == kIdOk;

  // The window is at least 180 wide, or wider when the text or the button row needs it.
  const int width = std::max({textLeft + text.width + kMargin, rowWidth + 2 * kMargin, 180});
  const int buttonsTop = kMargin + bodyHeight + 2 * kMargin;
  const int height = buttonsTop + kButtonHeight + kMargin;
  size(width, height);
  position((screenWidth - width) / 2, (screenHeight - height) / 2);
  // Equal minimum and maximum sizes keep the user from resizing.
  size_range(width, height, width, height);

  begin();
  if (icon) add(new IconView(kMargin, kMargin + (bodyHeight - kIcon) / 2, box.type()));
  add(new TextView(textLeft, textTop, type, std::move(text)));
  // The button row starts so that it is centred in the window.
  int left = (width - rowWidth) / 2;
  for (ButtonView* b : buttons) {
    b->position(left, buttonsTop);
    add(b);
    left += b->w() + kButtonSpacing;
  }
  end();
  color(toolkitColor(clBtnFace));
  copy_label(box.title().c_str());
  xclass("Zelkor");
  set_modal();
  // Replacing the window callback replaces the toolkit's default hide-on-close, so the window
  // closes only when the actions say so.
  callback([](Fl_Widget* w, void*) {
    const bool escape = Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape;
    static_cast<BoxWindow*>(w)->closeRequested(escape);
  });
}

BoxWindow::~BoxWindow() {
  // Only ButtonView children carry a Pressed. This runs before the base destructor deletes the
  // children, so user_data is still readable.
  for (int i = 0; i < children(); ++i)
    if (dynamic_cast<ButtonView*>(child(i))) delete static_cast<Pressed*>(child(i)->user_data());
}

void BoxWindow::closeRequested(bool escape) {
  // Escape answers as the matching button would; the title bar sends "close". Otherwise nothing is
  // sent and the window stays open.
  if (hasCancel_)
    actions_(this, escape ? "Cancel" : "close");
  else if (okOnly_)
    actions_(this, escape ? "OK" : "close");
}

}  // namespace zelkor::ui::gui
