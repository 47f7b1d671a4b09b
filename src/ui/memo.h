/*
 * Declares Memo, a control that keeps its text as a list of lines, along with read-only, word-wrap
 * and scroll-bar settings.
 */
#pragma once
// A multi-line text box; the program fills its lines.
#include <vector>

#include "ui/control.h"

namespace zelkor::ui {

enum class ScrollBars { None, Horizontal, Vertical, Both };

class Memo : public Control {
 public:
  Memo(Form& form, std::string name);

  std::string_view kind() const override { return "memo"; }
  // The lines joined by "\n".
  std::string text() const override;

  const std::vector<std::string>& lines() const { return lines_; }
  void setLines(std::vector<std::string> lines);
  void addLine(std::string line);
  void clear();

  bool readOnly() const { return readOnly_; }
  // These three setters only store the value and do not call changed(), unlike setLines, addLine
  // and clear.
  void setReadOnly(bool on) { readOnly_ = on; }
  ScrollBars scrollBars() const { return scrollBars_; }
  void setScrollBars(ScrollBars s) { scrollBars_ = s; }
  bool wordWrap() const { return wordWrap_; }
  void setWordWrap(bool on) { wordWrap_ = on; }

 private:
  // One entry per line, with no "\n" in the entries; text() adds the separators.
  std::vector<std::string> lines_;
  bool readOnly_ = false;
  bool wordWrap_ = true;
  ScrollBars scrollBars_ = ScrollBars::None;
};

}  // namespace zelkor::ui
