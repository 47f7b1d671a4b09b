#include "ui/window_answers.h"

#include <algorithm>

namespace zelkor::ui {

void WindowAnswers::asked(const void* window, bool idle, FrontEndHost* host) {
  if (!window) return;
  std::erase(asked_, window);
  asked_.push_back(window);
  if (pending_ && pending_->first == window) {
    std::string line = std::move(pending_->second);
    pending_.reset();
    userAction(window, std::move(line), host);
  } else if (!idle) {
    // The action was for a window that a box or dialog has now come in front of.
    pending_.reset();
  }
}

void WindowAnswers::userAction(const void* window, std::string line, FrontEndHost* host) {
  if (!asked_.empty() && asked_.back() == window) {
    asked_.pop_back();
    if (host) host->userLine(std::move(line));
    return;
  }
  // The program is busy (or asks another window): the action waits for its window's turn.
  pending_.emplace(window, std::move(line));
}

void WindowAnswers::forget(const void* window) {
  std::erase(asked_, window);
  if (pending_ && pending_->first == window) pending_.reset();
}

}  // namespace zelkor::ui
