#pragma once
// A top-level window of the program's own window class, whose default handling is the dialog
// manager's: Tab and Shift+Tab walk the controls, Enter presses the focused or default button,
// Escape asks for the cancel command and a caption's "&" letter presses its button, as in any
// dialog of the system. The front end's loop passes its messages through the dialog manager.
#include <cstdint>
#include <functional>
#include <string>

struct HWND__;

namespace zelkor::ui::win32 {

// What the windows report: a user action on one window, put as an answer line.
using ActionSink = std::function<void(const void* window, std::string line)>;

class DialogWindow {
 public:
  DialogWindow() = default;
  virtual ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  HWND__* handle() const { return hwnd_; }
  // Enables or disables the window for input (a modal window in front disables it).
  void setEnabled(bool enabled);
  // Whether `hwnd` is a window of this class, so the loop lets the dialog manager see its keys.
  static bool isOwnWindow(HWND__* hwnd);
  // Registers the window class once; false when the system refuses it.
  static bool registerClass();

 protected:
  // Creates the window with its client area of `width` x `height` at (`clientLeft`,
  // `clientTop`) on the screen; the frame goes around it.
  bool create(const std::string& title, std::uint32_t style, std::uint32_t exStyle, int clientLeft,
              int clientTop, int width, int height, HWND__* owner);
  // Gives a message to the window; true with `result` set when it handled it, false for the
  // dialog manager's default handling.
  virtual bool onMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                         std::intptr_t& result) = 0;

 private:
  friend struct DialogWindowProc;
  HWND__* hwnd_ = nullptr;
};

}  // namespace zelkor::ui::win32
