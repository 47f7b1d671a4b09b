#pragma once
// A message box in a window of the program's own (never the system's MessageBox, whose loop
// would block the program's): the type's icon, the text wrapped at 480 pixels, and the buttons
// of its set, the first one default and focused, centred on the screen. The buttons answer with
// their captions; Escape and the title bar's close button answer as the system's boxes let them.
#include <string>
#include <vector>

#include "ui/message_box.h"
#include "ui/win32/dialog_window.h"
#include "ui/win32/gdi_resources.h"

namespace zelkor::ui::win32 {

class BoxWindow final : public DialogWindow {
 public:
  BoxWindow(const MessageBox& box, GdiResources& gdi, ActionSink actions, HWND__* owner,
            TextExtent screen);

  // Shows the box with its first button focused.
  void showFirst();
  // The font of the boxes' texts and buttons.
  static Font textFont();

 protected:
  bool onMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                 std::intptr_t& result) override;

 private:
  GdiResources& gdi_;
  ActionSink actions_;
  std::vector<std::string> answers_;  // by button, from the first control id on
  bool hasCancel_ = false;
  bool okOnly_ = false;
};

}  // namespace zelkor::ui::win32
