#pragma once
// How a desktop front end turns clicks and keys into the program's answers. A user action in a
// window goes to the program when the program asks that window; otherwise it waits for that
// question, and a later question of another window (a box or dialog that came in front) drops
// it. Windows are named by any stable address of the front end's own.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/front_end.h"

namespace zelkor::ui {

class WindowAnswers {
 public:
  // The program asks `window` (null: a window the front end does not show); `idle` when it only
  // waits for whatever comes, not for an answer of that window.
  void asked(const void* window, bool idle, FrontEndHost* host);
  // The user acted in `window`: `line` is the answer line.
  void userAction(const void* window, std::string line, FrontEndHost* host);
  // `window` closed: nothing more is asked of it or waits for it.
  void forget(const void* window);

 private:
  // What the program asks, innermost last.
  std::vector<const void*> asked_;
  std::optional<std::pair<const void*, std::string>> pending_;
};

}  // namespace zelkor::ui
