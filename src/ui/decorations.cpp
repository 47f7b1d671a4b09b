/*
 * Constructs the display-only controls at their default sizes; their caption and picture setters
 * report a change even when the value is unchanged.
 */
#include "ui/decorations.h"

namespace zelkor::ui {

Image::Image(Form& form, std::string name, std::string picture)
    : Control(form, std::move(name)), picture_(std::move(picture)) {
  // resize sets the default size without notifying the form, as no setBounds call is made.
  resize(105, 105);
}

void Image::setPicture(std::string picture) {
  picture_ = std::move(picture);
  changed();
}

Panel::Panel(Form& form, std::string name, std::string caption)
    : Control(form, std::move(name)), caption_(std::move(caption)) {
  resize(185, 41);
}

void Panel::setCaption(std::string caption) {
  caption_ = std::move(caption);
  changed();
}

GroupBox::GroupBox(Form& form, std::string name, std::string caption)
    : Control(form, std::move(name)), caption_(std::move(caption)) {
  resize(185, 105);
}

void GroupBox::setCaption(std::string caption) {
  caption_ = std::move(caption);
  changed();
}

Bevel::Bevel(Form& form, std::string name) : Control(form, std::move(name)) {
  resize(50, 50);
}

}  // namespace zelkor::ui
