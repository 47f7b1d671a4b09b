#pragma once
// A form in a desktop window: one toolkit widget per control, placed where the form says, with
// the form's texts, fonts, colours and states copied in at each change. Widgets keep copies,
// never the controls themselves, so nothing they draw can outlive what it shows.
#include <FL/Fl_Double_Window.H>

#include <functional>
#include <map>
#include <string>

#include "ui/form.h"
#include "ui/gui/typesetter.h"

class Fl_Widget;

namespace zelkor::ui::gui {

// What the windows report: a user action on one window, put as an answer line.
using ActionSink = std::function<void(const void* window, std::string line)>;

class FormWindow : public Fl_Double_Window {
 public:
  FormWindow(const Form& form, Typesetter& type, ActionSink actions);
  ~FormWindow() override;

  const Form* form() const { return form_; }
  // Copies the form's present state into the window and its widgets.
  void sync(const Form& form);
  // The client area's place on the screen for the form's outer frame.
  static void clientOrigin(const Form& form, int& x, int& y);

  // Title bar close: the form answers "close" when it can be closed that way.
  void closeRequested();

  // The widget that shows `control`; null when it has none.
  Fl_Widget* widgetOf(const Control& control) const;

 private:
  struct Entry {
    const Control* control;
    Fl_Widget* widget;
  };
  void build(const Form& form);

  const Form* form_;
  Typesetter& type_;
  ActionSink actions_;
  std::vector<Entry> entries_;
  bool closable_ = false;
  int placedLeft_ = 0;  // the form's place when the window was last put there
  int placedTop_ = 0;
};

}  // namespace zelkor::ui::gui
