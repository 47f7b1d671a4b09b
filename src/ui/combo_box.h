#pragma once
// A list to choose one line from. Setting the index from code is silent; a user's choice
// (select) raises OnChange, as in the designer's combo boxes.
#include <vector>

#include "ui/control.h"

namespace zelkor::ui {

enum class ComboStyle { DropDown, DropDownList, Simple };

class ComboBox : public Control {
 public:
  ComboBox(Form& form, std::string name);

  std::string_view kind() const override { return "combobox"; }
  // The selected line, or empty when nothing is selected.
  std::string text() const override;

  const std::vector<std::string>& items() const { return items_; }
  int itemCount() const { return static_cast<int>(items_.size()); }
  void setItems(std::vector<std::string> items);
  void addItem(std::string item);
  void clear();

  // -1 when nothing is selected; an index outside the list selects nothing.
  int itemIndex() const { return itemIndex_; }
  void setItemIndex(int index);
  // The user picks line `index`: selects it and raises OnChange.
  void select(int index);

  ComboStyle style() const { return style_; }
  void setStyle(ComboStyle s) { style_ = s; }
  int itemHeight() const { return itemHeight_; }
  void setItemHeight(int h) { itemHeight_ = h; }

  NotifyEvent onChange;

 private:
  std::vector<std::string> items_;
  int itemIndex_ = -1;
  int itemHeight_ = 13;
  ComboStyle style_ = ComboStyle::DropDown;
};

}  // namespace zelkor::ui
