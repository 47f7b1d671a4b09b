#pragma once
// A push button, plain or of a standard kind. A kind brings the standard caption, modal result
// and default/cancel role, as the designer's bitmap buttons do; a close button closes its form.
#include "ui/control.h"

namespace zelkor::ui {

enum class ButtonKind { Custom, Ok, Cancel, Help, Yes, No, Close, Abort, Retry, Ignore, All };

class Button : public Control {
 public:
  Button(Form& form, std::string name, std::string caption = {});

  std::string_view kind() const override { return "button"; }
  std::string text() const override { return caption_; }
  bool marksAccelerator() const override { return true; }

  const std::string& caption() const { return caption_; }
  void setCaption(std::string caption);
  ButtonKind buttonKind() const { return kind_; }
  // Sets the kind's caption, modal result and default/cancel role; set a caption afterwards
  // to override the standard one.
  void setKind(ButtonKind kind);
  ModalResult modalResult() const { return modalResult_; }
  void setModalResult(ModalResult r) { modalResult_ = r; }
  bool isDefault() const { return default_; }
  void setDefault(bool on) { default_ = on; }
  bool isCancel() const { return cancel_; }
  void setCancel(bool on) { cancel_ = on; }

  NotifyEvent onClick;

  // What pressing the button does: a modal form takes the button's modal result, then OnClick
  // runs; a close-kind button then closes its form.
  void click();

 private:
  std::string caption_;
  ButtonKind kind_ = ButtonKind::Custom;
  ModalResult modalResult_ = ModalResult::None;
  bool default_ = false;
  bool cancel_ = false;
};

}  // namespace zelkor::ui
