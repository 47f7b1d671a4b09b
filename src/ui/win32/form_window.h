#pragma once
// A form in a window of its own: one standard control per form control (STATIC texts, BUTTONs,
// a drop-down COMBOBOX, the common controls' progress bar, a read-only EDIT for memos, group
// boxes, and owner-drawn pictures, bevels and panels), placed where the form says, with the
// form's texts, fonts, colours and states copied in at each change. Controls keep copies, never
// the form's controls themselves, so nothing drawn can outlive what it shows.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/form.h"
#include "ui/win32/dialog_window.h"
#include "ui/win32/gdi_resources.h"

struct HFONT__;
struct HDC__;

namespace zelkor::ui::win32 {

class FormWindow final : public DialogWindow {
 public:
  // Creates the window, hidden; `owner` is the owner form's window or null.
  FormWindow(const Form& form, GdiResources& gdi, ActionSink actions, HWND__* owner);

  bool created() const { return handle() != nullptr; }
  // Copies the form's present state into the window and its controls.
  void sync(const Form& form);
  // Shows the window and gives the first control in the Tab order the focus.
  void showFirst();
  // The window showing `control`; null when it has none.
  HWND__* windowOf(const Control& control) const;

  // The window's style bits for a form: its border, border icons and top-most flag.
  static std::uint32_t styleOf(const Form& form);
  static std::uint32_t exStyleOf(const Form& form);

 protected:
  bool onMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                 std::intptr_t& result) override;

 private:
  struct Entry {
    const Control* control;
    std::string kind;
    HWND__* hwnd = nullptr;
    int id = 0;
    // What the control last showed, so only changes reach it.
    std::string text;
    std::vector<std::string> items;
    int selected = -2;
    int x = -1, y = -1, width = -1, height = -1;
    int min = 0, max = -1, position = -1;
    HFONT__* font = nullptr;
    std::uint32_t style = 0;
    bool visible = false, enabled = true;
    std::uint32_t textColor = 0, backColor = 0;
    // Owner-drawn controls: what they draw.
    std::string picture;
    bool center = false;
    int shape = 0, cut = 0;
    bool singleBorder = false;
    Font captionFont;
  };
  void build(const Form& form);
  void syncControl(Entry& e);
  Entry* entryOf(HWND__* hwnd);
  Entry* entryOf(int id);
  void command(int id, int code, HWND__* from);
  void drawItem(Entry& e, HDC__* dc, int width, int height);
  std::uint32_t backgroundOf(const Control& control) const;

  const Form* form_;
  GdiResources& gdi_;
  ActionSink actions_;
  std::vector<Entry> entries_;
  bool closable_ = false;
  bool hourGlass_ = false;
  bool topMost_ = false;
  Color color_ = clBtnFace;
  std::string caption_;
  int clientWidth_ = 0, clientHeight_ = 0;
  int placedLeft_ = 0, placedTop_ = 0;
  int defaultId_ = 0;
};

}  // namespace zelkor::ui::win32
