/*
 * Implements the state every control shares: most setters store a differing value and call
 * changed(), which passes it to the owning form, while showing and usable walk up the parent
 * chain.
 */
#include "ui/control.h"

#include "ui/form.h"

namespace zelkor::ui {

Control::Control(Form& form, std::string name)
    : form_(form), name_(std::move(name)), font_(form.font()) {
  // The control registers with its form here and unregisters in the destructor through the same
  // reference, so the form must outlive it.
  form_.addControl(*this);
}

Control::~Control() {
  form_.removeControl(*this);
}

void Control::setBounds(int left, int top, int width, int height) {
  // An unchanged rectangle returns early; otherwise textOrFontChanged runs before changed, so any
  // automatic resize is done when the form hears of it.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  textOrFontChanged();
  changed();
}

void Control::setParent(Control* parent) {
  parent_ = parent;
  changed();
}

void Control::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  changed();
}

bool Control::showing() const {
  // E.g. a visible button on a hidden panel is not showing.
  for (const Control* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  changed();
}

bool Control::usable() const {
  for (const Control* c = this; c; c = c->parent_)
    if (!c->enabled_) return false;
  return true;
}

void Control::setFont(const Font& font) {
  if (font_ == font) return;
  font_ = font;
  textOrFontChanged();
  changed();
}

void Control::setColor(Color color) {
  if (color_ == color) return;
  color_ = color;
  changed();
}

void Control::setHint(std::string hint) {
  // Hint and cursor changes are not reported to the form.
  hint_ = std::move(hint);
}

void Control::setCursor(Cursor cursor) {
  cursor_ = cursor;
}

void Control::changed() {
  form_.controlChanged(*this, isGraphic());
}

}  // namespace zelkor::ui
