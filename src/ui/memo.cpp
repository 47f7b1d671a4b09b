/*
 * Stores a memo's lines; every change to them calls changed(), and text() joins the lines with
 * "\n".
 */
#include "ui/memo.h"

namespace zelkor::ui {

Memo::Memo(Form& form, std::string name) : Control(form, std::move(name)) {
  resize(185, 89);
  setColor(clWindow);
}

std::string Memo::text() const {
  std::string joined;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // No separator comes before the first line: no lines give "", and {"a", ""} gives "a\n".
    if (i) joined += '\n';
    joined += lines_[i];
  }
  return joined;
}

void Memo::setLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  changed();
}

void Memo::addLine(std::string line) {
  lines_.push_back(std::move(line));
  changed();
}

void Memo::clear() {
  lines_.clear();
  changed();
}

}  // namespace zelkor::ui
