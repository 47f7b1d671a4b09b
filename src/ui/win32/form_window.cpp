#include "ui/win32/form_window.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>

#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/control_geometry.h"
#include "ui/decorations.h"
#include "ui/label.h"
#include "ui/memo.h"
#include "ui/progress_bar.h"
#include "ui/win32/pictures.h"
#include "ui/win32/wide_text.h"

namespace zelkor::ui::win32 {

namespace {

constexpr int kFirstId = 100;  // clear of IDOK and IDCANCEL, which the dialog manager sends

// Frames and containers go under the controls with windows of their own, and texts and
// pictures under the operable ones; within a layer the form's order stays, which is also the
// order Tab walks. Layer 0 is on top. Texts and pictures, which take no focus, stack the other
// way: a later one lies on an earlier one, as a revision placed in the gap of a longer text.
int layerOf(std::string_view kind) {
  if (kind == "groupbox" || kind == "panel") return 3;
  if (kind == "bevel") return 2;
  if (kind == "label" || kind == "image") return 1;
  return 0;
}

DWORD labelStyle(const Label& label) {
  DWORD style = 0;
  switch (label.alignment()) {
    case Alignment::Left:
      style = label.wordWrap() ? SS_LEFT : SS_LEFTNOWORDWRAP;
      break;
    case Alignment::Center:
      style = SS_CENTER;
      break;
    case Alignment::Right:
      style = SS_RIGHT;
      break;
  }
  if (!label.showAccelChar()) style |= SS_NOPREFIX;
  return style;
}

DWORD memoStyle(const Memo& memo) {
  DWORD style = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
  if (!memo.wordWrap()) style |= ES_AUTOHSCROLL;
  if (memo.scrollBars() == ScrollBars::Vertical || memo.scrollBars() == ScrollBars::Both)
    style |= WS_VSCROLL;
  if (memo.scrollBars() == ScrollBars::Horizontal || memo.scrollBars() == ScrollBars::Both)
    style |= WS_HSCROLL;
  return style;
}

// The style bits a control's kind starts with.
DWORD childStyle(const Control& c) {
  const std::string_view kind = c.kind();
  if (kind == "label") return labelStyle(static_cast<const Label&>(c));
  if (kind == "button") return WS_TABSTOP | BS_PUSHBUTTON;
  if (kind == "combobox") return WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
  if (kind == "progressbar") return static_cast<const ProgressBar&>(c).smooth() ? PBS_SMOOTH : 0;
  if (kind == "memo") return memoStyle(static_cast<const Memo&>(c));
  if (kind == "groupbox") return BS_GROUPBOX;
  return SS_OWNERDRAW;  // pictures, bevels, panels
}

const wchar_t* childClass(std::string_view kind) {
  if (kind == "button" || kind == "groupbox") return L"BUTTON";
  if (kind == "combobox") return L"COMBOBOX";
  if (kind == "progressbar") return PROGRESS_CLASSW;
  if (kind == "memo") return L"EDIT";
  return L"STATIC";
}

void setText(HWND hwnd, const std::string& text) {
  SetWindowTextW(hwnd, widen(text).c_str());
}

UINT edgeOf(BevelCut cut, bool frame) {
  if (cut == BevelCut::Raised) return frame ? EDGE_BUMP : BDR_RAISEDINNER;
  if (cut == BevelCut::Lowered) return frame ? EDGE_ETCHED : BDR_SUNKENOUTER;
  return 0;
}

}  // namespace

std::uint32_t FormWindow::styleOf(const Form& form) {
  // Without WS_CLIPCHILDREN: the form paints its colour under every control first, so group
  // boxes and owner-drawn controls, which leave parts unpainted, stand on it.
  DWORD style = 0;
  const BorderStyle border = form.borderStyle();
  switch (border) {
    case BorderStyle::None:
      style |= WS_POPUP;
      break;
    case BorderStyle::Single:
      style |= WS_CAPTION;
      break;
    case BorderStyle::Sizeable:
      style |= WS_CAPTION | WS_THICKFRAME;
      break;
    case BorderStyle::Dialog:
      style |= WS_POPUP | WS_CAPTION | DS_MODALFRAME;
      break;
    case BorderStyle::ToolWindow:
      style |= WS_POPUP | WS_CAPTION;
      break;
  }
  const BorderIcons& icons = form.borderIcons();
  const bool framed = border != BorderStyle::None;
  const bool small = border == BorderStyle::Dialog || border == BorderStyle::ToolWindow;
  if (framed && icons.systemMenu) style |= WS_SYSMENU;
  if (framed && icons.systemMenu && icons.minimize && !small) style |= WS_MINIMIZEBOX;
  if (framed && icons.systemMenu && icons.maximize && !small) style |= WS_MAXIMIZEBOX;
  return style;
}

std::uint32_t FormWindow::exStyleOf(const Form& form) {
  DWORD exStyle = WS_EX_CONTROLPARENT;
  if (form.borderStyle() == BorderStyle::Dialog) exStyle |= WS_EX_DLGMODALFRAME;
  if (form.borderStyle() == BorderStyle::ToolWindow) exStyle |= WS_EX_TOOLWINDOW;
  if (form.topMost()) exStyle |= WS_EX_TOPMOST;
  return exStyle;
}

FormWindow::FormWindow(const Form& form, GdiResources& gdi, ActionSink actions, HWND__* owner)
    : form_(&form), gdi_(gdi), actions_(std::move(actions)) {
  // The client area goes where the form's own frame puts it: equal borders around it and the
  // title bar above, whatever this system's frame measures.
  const int frame = (form.width() - form.clientWidth()) / 2;
  const int title = form.height() - form.clientHeight() - 2 * frame;
  clientWidth_ = std::max(1, form.clientWidth());
  clientHeight_ = std::max(1, form.clientHeight());
  caption_ = form.caption();
  topMost_ = form.topMost();
  placedLeft_ = form.left();
  placedTop_ = form.top();
  if (!create(caption_, styleOf(form), exStyleOf(form), form.left() + frame,
              form.top() + frame + title, clientWidth_, clientHeight_, owner))
    return;
  if (!form.systemMenu().hasClose())
    DeleteMenu(GetSystemMenu(handle(), FALSE), SC_CLOSE, MF_BYCOMMAND);
  closable_ = !form.closableByUser();  // makes the first sync set the close command's state
  build(form);
  sync(form);
}

void FormWindow::build(const Form& form) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  for (int layer = 0; layer < 4; ++layer) {
    for (const Control* control : form.controls()) {
      const std::string kind(control->kind());
      if (layerOf(kind) != layer) continue;
      if (kind != "label" && kind != "button" && kind != "combobox" && kind != "progressbar" &&
          kind != "memo" && kind != "image" && kind != "bevel" && kind != "groupbox" &&
          kind != "panel")
        continue;
      Entry e{};
      e.control = control;
      e.kind = kind;
      e.id = kFirstId + static_cast<int>(entries_.size());
      e.style = childStyle(*control);
      const DWORD exStyle = kind == "memo" ? WS_EX_CLIENTEDGE : 0;
      e.hwnd = CreateWindowExW(
          exStyle, childClass(kind), L"", WS_CHILD | WS_CLIPSIBLINGS | e.style, 0, 0, 0, 0,
          handle(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(e.id)), instance, nullptr);
      if (!e.hwnd) continue;
      // Each new control goes under those before it: the first is on top and first in Tab.
      // A text or picture goes on top of its layer instead, right under the operable controls.
      HWND after = HWND_BOTTOM;
      if (layer == 1) {
        after = HWND_TOP;
        for (const Entry& before : entries_)
          if (layerOf(before.kind) == 0) after = before.hwnd;
      }
      SetWindowPos(e.hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      entries_.push_back(std::move(e));
    }
  }
}

HWND__* FormWindow::windowOf(const Control& control) const {
  for (const Entry& e : entries_)
    if (e.control == &control) return e.hwnd;
  return nullptr;
}

FormWindow::Entry* FormWindow::entryOf(HWND__* hwnd) {
  for (Entry& e : entries_)
    if (e.hwnd == hwnd) return &e;
  return nullptr;
}

FormWindow::Entry* FormWindow::entryOf(int id) {
  const int index = id - kFirstId;
  if (index < 0 || index >= static_cast<int>(entries_.size())) return nullptr;
  return &entries_[static_cast<std::size_t>(index)];
}

std::uint32_t FormWindow::backgroundOf(const Control& control) const {
  // A control on a panel stands on the panel's colour.
  if (const auto* panel = dynamic_cast<const Panel*>(control.parent()))
    return colorRef(panel->color());
  return colorRef(color_);
}

void FormWindow::showFirst() {
  HWND hwnd = handle();
  if (!hwnd) return;
  ShowWindow(hwnd, SW_SHOWNORMAL);
  // The first control in the Tab order has the focus, as when a dialog opens.
  if (HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE))
    SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
  UpdateWindow(hwnd);
}

void FormWindow::sync(const Form& form) {
  HWND hwnd = handle();
  if (!hwnd) return;
  if (form.caption() != caption_) {
    caption_ = form.caption();
    setText(hwnd, caption_);
  }
  const int width = std::max(1, form.clientWidth()), height = std::max(1, form.clientHeight());
  if (width != clientWidth_ || height != clientHeight_) {
    clientWidth_ = width;
    clientHeight_ = height;
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, GetWindowLongW(hwnd, GWL_STYLE), FALSE,
                       GetWindowLongW(hwnd, GWL_EXSTYLE));
    SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The program moves the window only when it sets a new place; the user may have moved it.
  if (form.left() != placedLeft_ || form.top() != placedTop_) {
    placedLeft_ = form.left();
    placedTop_ = form.top();
    SetWindowPos(hwnd, nullptr, placedLeft_, placedTop_, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (form.topMost() != topMost_) {
    topMost_ = form.topMost();
    SetWindowPos(hwnd, topMost_ ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (form.closableByUser() != closable_) {
    closable_ = form.closableByUser();
    // A disabled close command also disables the title bar's close button.
    EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE,
                   MF_BYCOMMAND | (closable_ ? MF_ENABLED : MF_GRAYED));
  }
  hourGlass_ = form.cursor() == Cursor::HourGlass;
  if (form.color() != color_) {
    color_ = form.color();
    InvalidateRect(hwnd, nullptr, TRUE);
  }

  int wantedDefault = 0;
  for (Entry& e : entries_) {
    syncControl(e);
    if (const auto* button = dynamic_cast<const Button*>(e.control);
        button && button->isDefault() && wantedDefault == 0)
      wantedDefault = e.id;
  }
  if (wantedDefault != defaultId_) {
    defaultId_ = wantedDefault;
    SendMessageW(hwnd, DM_SETDEFID, static_cast<WPARAM>(defaultId_), 0);
  }
}

void FormWindow::syncControl(Entry& e) {
  const Control& c = *e.control;
  HWND w = e.hwnd;
  bool repaint = false;
  const RECT before{e.x, e.y, e.x + e.width, e.y + e.height};
  const bool wasVisible = e.visible;

  std::string text = c.text();
  if (e.kind == "memo") text = withCrLf(text);
  std::string fontText = text;
  if (const auto* list = dynamic_cast<const ComboBox*>(&c))
    for (const std::string& item : list->items()) fontText += item;
  HFONT font = gdi_.font(c.font(), fontText);
  if (font != e.font) {
    e.font = font;
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }

  const DWORD style = childStyle(c);
  if (style != e.style) {
    const DWORD kept = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)) & ~e.style;
    e.style = style;
    SetWindowLongW(w, GWL_STYLE, static_cast<LONG>(kept | style));
    repaint = true;
  }

  int x = 0, y = 0;
  AbsolutePlace(c, x, y);
  int width = c.width(), height = c.height();
  ClipToParents(c, x, y, width, height);
  width = std::max(0, width);
  height = std::max(0, height);
  int windowHeight = height;
  if (const auto* list = dynamic_cast<const ComboBox*>(&c)) {
    // A drop-down list's window also holds its dropped list: room for up to eight lines.
    const int lines = std::clamp(list->itemCount(), 1, 8);
    const int itemHeight = static_cast<int>(SendMessageW(w, CB_GETITEMHEIGHT, 0, 0));
    windowHeight = height + lines * std::max(1, itemHeight) + 2;
  }
  if (x != e.x || y != e.y || width != e.width || windowHeight != e.height) {
    e.x = x;
    e.y = y;
    e.width = width;
    e.height = windowHeight;
    SetWindowPos(w, nullptr, x, y, width, windowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    if (e.kind == "combobox" && height > 6)
      SendMessageW(w, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height - 6);
  }

  const std::uint32_t textColor = colorRef(c.font().color);
  std::uint32_t backColor = colorRef(c.color());
  if (e.kind == "groupbox" || e.kind == "button" || e.kind == "image" || e.kind == "bevel")
    backColor = backgroundOf(c);
  if (const auto* label = dynamic_cast<const Label*>(&c); label && label->transparent())
    backColor = backgroundOf(c);
  if (textColor != e.textColor || backColor != e.backColor) {
    e.textColor = textColor;
    e.backColor = backColor;
    repaint = true;
  }

  if (e.kind == "combobox") {
    const auto& list = static_cast<const ComboBox&>(c);
    if (list.items() != e.items) {
      e.items = list.items();
      SendMessageW(w, CB_RESETCONTENT, 0, 0);
      for (const std::string& item : e.items)
        SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(item).c_str()));
      e.selected = -2;
    }
    const int selected = list.itemIndex() < list.itemCount() ? list.itemIndex() : -1;
    if (selected != e.selected) {
      e.selected = selected;
      SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    }
  } else if (e.kind == "progressbar") {
    const auto& bar = static_cast<const ProgressBar&>(c);
    if (bar.min() != e.min || bar.max() != e.max) {
      e.min = bar.min();
      e.max = bar.max();
      SendMessageW(w, PBM_SETRANGE32, static_cast<WPARAM>(e.min), e.max);
      e.position = -1;
    }
    if (bar.position() != e.position) {
      e.position = bar.position();
      SendMessageW(w, PBM_SETPOS, static_cast<WPARAM>(e.position), 0);
    }
  } else if (e.kind == "image") {
    const auto& image = static_cast<const Image&>(c);
    if (image.picture() != e.picture || image.center() != e.center) {
      e.picture = image.picture();
      e.center = image.center();
      repaint = true;
    }
  } else if (e.kind == "bevel") {
    const auto& bevel = static_cast<const Bevel&>(c);
    if (static_cast<int>(bevel.shape()) != e.shape || static_cast<int>(bevel.style()) != e.cut) {
      e.shape = static_cast<int>(bevel.shape());
      e.cut = static_cast<int>(bevel.style());
      repaint = true;
    }
  } else if (e.kind == "panel") {
    const auto& panel = static_cast<const Panel&>(c);
    if (static_cast<int>(panel.bevelOuter()) != e.cut || panel.singleBorder() != e.singleBorder ||
        !(panel.font() == e.captionFont)) {
      e.cut = static_cast<int>(panel.bevelOuter());
      e.singleBorder = panel.singleBorder();
      e.captionFont = panel.font();
      repaint = true;
    }
  }
  // Owner-drawn controls draw their caption themselves; the others show their window text.
  if (text != e.text) {
    e.text = text;
    if (e.kind == "panel")
      repaint = true;
    else if (e.kind == "label" || e.kind == "button" || e.kind == "memo" || e.kind == "groupbox")
      setText(w, text);
  }

  if (c.usable() != e.enabled) {
    e.enabled = c.usable();
    EnableWindow(w, e.enabled);
  }
  if (c.showing() != e.visible) {
    e.visible = c.showing();
    ShowWindow(w, e.visible ? SW_SHOWNA : SW_HIDE);
  }
  if (repaint) InvalidateRect(w, nullptr, TRUE);
  // What the control covered until now is drawn again, the form's colour first and then every
  // control there, whether it was hidden or moved away.
  if (wasVisible && (!e.visible || before.left != e.x || before.top != e.y ||
                     before.right != e.x + e.width || before.bottom != e.y + e.height))
    RedrawWindow(handle(), &before, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void FormWindow::command(int id, int code, HWND__*) {
  if (id == IDCANCEL) {
    // Escape: the cancel button answers, when there is one the user can press.
    for (const Entry& e : entries_) {
      const auto* button = dynamic_cast<const Button*>(e.control);
      if (button && button->isCancel() && button->showing() && button->usable()) {
        actions_(this, button->name());
        return;
      }
    }
    return;
  }
  Entry* e = entryOf(id);
  if (!e) return;
  if (e->kind == "button" && code == BN_CLICKED) {
    if (e->control->showing() && e->control->usable()) actions_(this, e->control->name());
  } else if (e->kind == "combobox" && (code == CBN_SELCHANGE || code == CBN_CLOSEUP)) {
    // A choice is made when the list is closed on a line other than the one shown before;
    // moving through the open list chooses nothing yet.
    if (SendMessageW(e->hwnd, CB_GETDROPPEDSTATE, 0, 0)) return;
    const int selected = static_cast<int>(SendMessageW(e->hwnd, CB_GETCURSEL, 0, 0));
    if (selected < 0 || selected == e->selected) return;
    e->selected = selected;
    actions_(this, "select " + e->control->name() + " " + std::to_string(selected));
  }
}

void FormWindow::drawItem(Entry& e, HDC__* dc, int width, int height) {
  RECT all{0, 0, width, height};
  const std::uint32_t back = e.kind == "panel" ? colorRef(e.control->color()) : e.backColor;
  FillRect(dc, &all, gdi_.brush(back));
  if (e.kind == "image") {
    drawPicture(dc, e.picture, 0, 0, width, height, e.center);
  } else if (e.kind == "bevel") {
    const auto shape = static_cast<BevelShape>(e.shape);
    const auto cut = static_cast<BevelCut>(e.cut);
    RECT r = all;
    UINT sides = BF_RECT;
    switch (shape) {
      case BevelShape::Box:
        break;
      case BevelShape::Frame:
        break;
      case BevelShape::TopLine:
        r.bottom = std::min<LONG>(r.bottom, 2);
        sides = BF_TOP;
        break;
      case BevelShape::BottomLine:
        r.top = std::max<LONG>(0, r.bottom - 2);
        sides = BF_TOP;
        break;
      case BevelShape::LeftLine:
        r.right = std::min<LONG>(r.right, 2);
        sides = BF_LEFT;
        break;
      case BevelShape::RightLine:
        r.left = std::max<LONG>(0, r.right - 2);
        sides = BF_LEFT;
        break;
      case BevelShape::Spacer:
        return;
    }
    // Lines and frames are grooves or ridges; a box is one step sunken or raised.
    if (const UINT edge = edgeOf(cut, shape != BevelShape::Box)) DrawEdge(dc, &r, edge, sides);
  } else if (e.kind == "panel") {
    const auto& panel = static_cast<const Panel&>(*e.control);
    RECT r = all;
    if (panel.singleBorder()) {
      FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      InflateRect(&r, -1, -1);
    }
    if (const UINT edge = edgeOf(panel.bevelOuter(), false)) DrawEdge(dc, &r, edge, BF_RECT);
    if (!e.text.empty()) {
      HGDIOBJ old = SelectObject(dc, gdi_.font(panel.font(), e.text));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, e.textColor);
      const std::wstring caption = widen(e.text);
      DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      SelectObject(dc, old);
    }
  }
}

bool FormWindow::onMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                           std::intptr_t& result) {
  switch (message) {
    case WM_COMMAND:
      command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      result = 0;
      return true;
    case WM_CLOSE:
      // The title bar's close button, the window menu, Alt+F4: the form answers "close" when
      // the user may close it that way, and the program decides.
      if (closable_) actions_(this, "close");
      result = 0;
      return true;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(handle(), &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, gdi_.brush(colorRef(color_)));
      result = 1;
      return true;
    }
    case WM_CTLCOLORDLG:
      result = reinterpret_cast<std::intptr_t>(gdi_.brush(colorRef(color_)));
      return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT: {
      Entry* e = entryOf(reinterpret_cast<HWND>(lParam));
      if (!e) return false;
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, e->textColor);
      SetBkColor(dc, e->backColor);
      result = reinterpret_cast<std::intptr_t>(gdi_.brush(e->backColor));
      return true;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      Entry* e = entryOf(item->hwndItem);
      if (!e) return false;
      drawItem(*e, item->hDC, item->rcItem.right - item->rcItem.left,
               item->rcItem.bottom - item->rcItem.top);
      result = TRUE;
      return true;
    }
    case WM_SETCURSOR:
      if (hourGlass_ && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
        result = TRUE;
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace zelkor::ui::win32
