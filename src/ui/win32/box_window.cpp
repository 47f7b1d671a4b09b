/*
 * Builds a message box as a window of the program's own. It measures the text and the button
 * captions to size the box, centres it on the screen, and then adds the buttons, the type's icon
 * and the wrapped text as child controls. Each button's control id indexes its caption in
 * answers_. A click, Escape or the close button is turned into an action carrying that caption, or
 * "Cancel", "OK" or "close".
 */
#include "ui/win32/box_window.h"

#include <windows.h>
// The program's own message box class, not the system's function.
#undef MessageBox

#include <algorithm>

#include "ui/accelerator.h"
#include "ui/box_layout.h"
#include "ui/win32/wide_text.h"

namespace zelkor::ui::win32 {

namespace {

using namespace box_layout;

// Button i gets control id kFirstId + i; the statics use -1.
constexpr int kFirstId = 100;

LPCWSTR iconId(BoxType type) {
  switch (type) {
    case BoxType::Warning:
      return MAKEINTRESOURCEW(32515);  // IDI_WARNING
    case BoxType::Error:
      return MAKEINTRESOURCEW(32513);  // IDI_ERROR
    case BoxType::Information:
      return MAKEINTRESOURCEW(32516);  // IDI_INFORMATION
    case BoxType::Question:
      return MAKEINTRESOURCEW(32514);  // IDI_QUESTION
    case BoxType::None:
      break;
  }
  return nullptr;
}

// Creates a visible child whose control id rides in the menu-handle argument, and gives it the
// font when there is one. Returns null when creation fails.
HWND child(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, int x, int y,
           int width, int height, int id, HFONT font) {
  HWND hwnd = CreateWindowExW(
      0, cls, widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (hwnd && font) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return hwnd;
}

}  // namespace

Font BoxWindow::textFont() {
  return Font::pixels("Tahoma", 12);
}

BoxWindow::BoxWindow(const MessageBox& box, GdiResources& gdi, ActionSink actions, HWND__* owner,
                     TextExtent screen)
    : gdi_(gdi), actions_(std::move(actions)) {
  const Font font = textFont();
  const TextExtent text = gdi_.measure(font, box.text(), kTextWidth);
  const bool icon = box.type() != BoxType::None;
  const int textLeft = kMargin + (icon ? kIcon + kMargin : 0);
  const int bodyHeight = std::max(icon ? kIcon : 0, text.height);
  // When the icon is taller than the text, the text is centred against it.
  const int textTop = kMargin + (bodyHeight - text.height) / 2;

  std::vector<int> widths;
  int rowWidth = 0;
  for (const BoxButton& b : box.buttons()) {
    // Each button is at least 75 pixels wide, otherwise its caption plus 24. A caption measuring
    // 40 gets 75, and one measuring 60 gets 84.
    const int width = std::max(75, gdi_.measure(font, stripAccelerator(b.caption), {}).width + 24);
    // Spacing goes only between buttons, not before the first.
    rowWidth += (widths.empty() ? 0 : kButtonSpacing) + width;
    widths.push_back(width);
    answers_.push_back(b.caption);
    hasCancel_ = hasCancel_ || b.result == kIdCancel;
  }
  okOnly_ = box.buttons().size() == 1 && box.buttons().front().result == kIdOk;

  // The box is as wide as its text row or its button row, whichever is wider, and never under 180.
  const int width = std::max({textLeft + text.width + kMargin, rowWidth + 2 * kMargin, 180});
  const int buttonsTop = kMargin + bodyHeight + 2 * kMargin;
  const int height = buttonsTop + kButtonHeight + kMargin;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  const DWORD exStyle =
      WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | (box.topMost() ? WS_EX_TOPMOST : 0);
  // Centred with the client size. If creation fails, the box has no children and showFirst() does
  // nothing.
  if (!create(box.title(), style, exStyle, (screen.width - width) / 2, (screen.height - height) / 2,
              width, height, owner))
    return;
  HWND hwnd = handle();
  // A box that can only be answered by its buttons offers no close command.
  if (!hasCancel_ && !okOnly_)
    EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);

  HFONT textFace = gdi_.font(font, box.text());
  // The button row is centred in the client width.
  int left = (width - rowWidth) / 2;
  for (std::size_t i = 0; i < answers_.size(); ++i) {
    const DWORD kind = (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
    const std::string caption = ShownCaption(box.buttons()[i].caption);
    child(hwnd, L"BUTTON", caption, kind, left, buttonsTop, widths[i], kButtonHeight,
          kFirstId + static_cast<int>(i), gdi_.font(font, caption));
    left += widths[i] + kButtonSpacing;
  }
  if (icon) {
    HWND picture = child(hwnd, L"STATIC", "", SS_ICON, kMargin, kMargin + (bodyHeight - kIcon) / 2,
                         kIcon, kIcon, -1, nullptr);
    SendMessageW(picture, STM_SETICON,
                 reinterpret_cast<WPARAM>(LoadIconW(nullptr, iconId(box.type()))), 0);
  }
  child(hwnd, L"STATIC", box.text(), SS_LEFT | SS_NOPREFIX, textLeft, textTop, text.width + 1,
        text.height, -1, textFace);
  // Enter presses the first button.
  if (!answers_.empty()) SendMessageW(hwnd, DM_SETDEFID, kFirstId, 0);
}

void BoxWindow::showFirst() {
  HWND hwnd = handle();
  if (!hwnd) return;
  ShowWindow(hwnd, SW_SHOWNORMAL);
  // With lParam TRUE, wParam is the control itself: focus moves to it and the default-button look
  // follows.
  if (HWND first = GetDlgItem(hwnd, kFirstId))
    SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
  UpdateWindow(hwnd);
}

bool BoxWindow::onMessage(unsigned message, std::uintptr_t wParam, std::intptr_t,
                          std::intptr_t& result) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Without Cancel and with more than OK, Escape does nothing.
      if (id == IDCANCEL) {
        // Escape: Cancel where there is one, OK when OK is the only button.
        if (hasCancel_)
          actions_(this, "Cancel");
        else if (okOnly_)
          actions_(this, "OK");
      } else if (id >= kFirstId && id < kFirstId + static_cast<int>(answers_.size()) &&
                 HIWORD(wParam) == BN_CLICKED) {
        actions_(this, answers_[static_cast<std::size_t>(id - kFirstId)]);
      }
      // Every WM_COMMAND is consumed here and never reaches the default dialog procedure.
      result = 0;
      return true;
    }
    case WM_CLOSE:
      // Otherwise the request is swallowed and the box stays open.
      if (hasCancel_ || okOnly_) actions_(this, "close");
      result = 0;
      return true;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // The dialog, its statics and buttons are painted on the button-face colour, with the
      // returned brush as background.
      SetBkColor(reinterpret_cast<HDC>(wParam), colorRef(clBtnFace));
      SetTextColor(reinterpret_cast<HDC>(wParam), colorRef(clWindowText));
      result = reinterpret_cast<std::intptr_t>(gdi_.brush(clBtnFace));
      return true;
    default:
      return false;
  }
}

}  // namespace zelkor::ui::win32
