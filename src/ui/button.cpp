/*
 * Implements the push button: setKind copies a standard kind's caption, modal result and default
 * or cancel role from a table, and click passes the result to the form, then runs OnClick.
 */
#include "ui/button.h"

#include "ui/form.h"

namespace zelkor::ui {

Button::Button(Form& form, std::string name, std::string caption)
    : Control(form, std::move(name)), caption_(std::move(caption)) {
  resize(75, 25);
}

void Button::setCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  changed();
}

void Button::setKind(ButtonKind kind) {
  struct Standard {
    const char* caption;
    ModalResult result;
  };
  // Rows follow ButtonKind's declaration order, so the cast below indexes them: Yes, the fifth
  // enumerator, picks "&Yes" with ModalResult::Yes.
  static constexpr Standard kStandard[] = {
      {"", ModalResult::None},         {"OK", ModalResult::Ok},
      {"Cancel", ModalResult::Cancel}, {"&Help", ModalResult::None},
      {"&Yes", ModalResult::Yes},      {"&No", ModalResult::No},
      {"&Close", ModalResult::None},   {"Abort", ModalResult::Abort},
      {"&Retry", ModalResult::Retry},  {"&Ignore", ModalResult::Ignore},
      {"&All", ModalResult::All},
  };
  kind_ = kind;
  // A custom kind keeps whatever caption, result and roles were already set.
  if (kind == ButtonKind::Custom) return;
  const Standard& s = kStandard[static_cast<int>(kind)];
  default_ = kind == ButtonKind::Ok || kind == ButtonKind::Yes;
  cancel_ = kind == ButtonKind::Cancel || kind == ButtonKind::No;
  modalResult_ = s.result;
  setCaption(s.caption);
}

void Button::click() {
  // The form takes the result before OnClick runs, so the handler can still change it, and a
  // close-kind button closes only after the handler.
  if (modalResult_ != ModalResult::None) form().setModalResult(modalResult_);
  if (onClick) onClick(*this);
  if (kind_ == ButtonKind::Close) form().close();
}

}  // namespace zelkor::ui
