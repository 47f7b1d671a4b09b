#pragma once
// A window that the program can find by its title and ask to close, as the unattended run's
// automatic close does: forms and message boxes.
#include <cstdint>
#include <string>

namespace zelkor::ui {

class TopLevelWindow {
 public:
  virtual ~TopLevelWindow() = default;
  virtual std::string title() const = 0;
  virtual bool isShowing() const = 0;
  // The close request a window receives from outside (the window-close message): a modal box
  // ends with the cancel result, a form closes as if by its title bar.
  virtual void closeRequest() = 0;

  std::uint64_t windowId() const { return windowId_; }
  // Raised when the window is shown; the most recent is on top.
  std::uint64_t zOrder() const { return zOrder_; }

 private:
  friend class Application;
  std::uint64_t windowId_ = 0;
  std::uint64_t zOrder_ = 0;
};

}  // namespace zelkor::ui
