#pragma once
// A message box in a desktop window: the type's icon, the text, and the buttons of its set,
// centred on the screen. The buttons answer with their captions; Escape and the title bar's
// close button answer as the desktop's own message boxes let them.
#include <FL/Fl_Double_Window.H>

#include "ui/gui/form_window.h"
#include "ui/message_box.h"

namespace zelkor::ui::gui {

class BoxWindow : public Fl_Double_Window {
 public:
  BoxWindow(const MessageBox& box, Typesetter& type, ActionSink actions, int screenWidth,
            int screenHeight);
  ~BoxWindow() override;

  // Escape or the title bar: Cancel where there is one, OK when OK is the only button.
  void closeRequested(bool escape);

  // The font of the boxes' texts and buttons.
  static Font textFont();

 private:
  ActionSink actions_;
  bool hasCancel_ = false;
  bool okOnly_ = false;
};

}  // namespace zelkor::ui::gui
