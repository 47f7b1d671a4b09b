/*
 * Keeps the combo box's lines and selected index; each change to either is reported to the form
 * through changed(), but only select raises OnChange.
 */
#include "ui/combo_box.h"

namespace zelkor::ui {

ComboBox::ComboBox(Form& form, std::string name) : Control(form, std::move(name)) {
  resize(145, 21);
  setColor(clWindow);
}

std::string ComboBox::text() const {
  // itemIndex_ stays -1 or inside items_, since every path that sets or shrinks the list resets or
  // checks it.
  return itemIndex_ >= 0 ? items_[static_cast<std::size_t>(itemIndex_)] : std::string{};
}

void ComboBox::setItems(std::vector<std::string> items) {
  items_ = std::move(items);
  itemIndex_ = -1;
  changed();
}

void ComboBox::addItem(std::string item) {
  items_.push_back(std::move(item));
  changed();
}

void ComboBox::clear() {
  items_.clear();
  itemIndex_ = -1;
  changed();
}

void ComboBox::setItemIndex(int index) {
  // E.g. index 5 in a three-line list becomes -1, clearing the selection.
  if (index < 0 || index >= itemCount()) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  changed();
}

void ComboBox::select(int index) {
  setItemIndex(index);
  if (onChange) onChange(*this);
}

}  // namespace zelkor::ui
