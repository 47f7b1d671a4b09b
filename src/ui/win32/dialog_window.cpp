/*
 * Gives the program's windows one shared window class that runs the dialog manager. create()
 * passes the object as the creation parameter, and the class procedure stores it in the window's
 * user data. The procedure then routes every message to the object's onMessage() first and falls
 * back to DefDlgProcW. Destruction detaches the object from the window from either side.
 */
#include "ui/win32/dialog_window.h"

#include <windows.h>

#include "ui/win32/wide_text.h"

namespace zelkor::ui::win32 {

namespace {
constexpr wchar_t kClassName[] = L"ZelkorWindow";
ATOM classAtom = 0;
}  // namespace

struct DialogWindowProc {
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is the first message that carries the creation parameter. Storing the object
    // here lets messages sent during CreateWindowExW reach it already.
    if (message == WM_NCCREATE) {
      auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
      auto* window = static_cast<DialogWindow*>(created->lpCreateParams);
      window->hwnd_ = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // WM_NCDESTROY is the window's last message. Clearing both links keeps later messages off the
    // object and stops the destructor from destroying the window again.
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      if (window) window->hwnd_ = nullptr;
      window = nullptr;
    }
    if (window) {
      std::intptr_t result = 0;
      if (window->onMessage(message, wParam, lParam, result)) return result;
    }
    return DefDlgProcW(hwnd, message, wParam, lParam);
  }
};

bool DialogWindow::registerClass() {
  // The class is registered once per process, and the atom is shared by all windows.
  if (classAtom) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &DialogWindowProc::proc;
  // The dialog manager keeps its state (default button, focus) in these bytes.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));      // IDI_APPLICATION
  wc.lpszClassName = kClassName;
  classAtom = RegisterClassExW(&wc);
  return classAtom != 0;
}

bool DialogWindow::isOwnWindow(HWND__* hwnd) {
  return hwnd && classAtom && GetClassLongPtrW(hwnd, GCW_ATOM) == classAtom;
}

DialogWindow::~DialogWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
}

bool DialogWindow::create(const std::string& title, std::uint32_t style, std::uint32_t exStyle,
                          int clientLeft, int clientTop, int width, int height, HWND__* owner) {
  // AdjustWindowRectEx turns the client size into the frame's, with negative left and top. A
  // frame.left of -3 puts the window at clientLeft - 3, so the client area starts at clientLeft.
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  CreateWindowExW(exStyle, kClassName, widen(title).c_str(), style, clientLeft + frame.left,
                  clientTop + frame.top, frame.right - frame.left, frame.bottom - frame.top, owner,
                  nullptr, GetModuleHandleW(nullptr), this);
  // The procedure sets hwnd_ during creation, so success is read from it.
  return hwnd_ != nullptr;
}

void DialogWindow::setEnabled(bool enabled) {
  // EnableWindow is called only when the state actually changes.
  if (hwnd_ && (IsWindowEnabled(hwnd_) != FALSE) != enabled) EnableWindow(hwnd_, enabled);
}

}  // namespace zelkor::ui::win32
