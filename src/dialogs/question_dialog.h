#pragma once
// A dialog that asks go on or stop: its go-on button writes 1 and its stop button 0 into the
// caller's answer byte (when the caller gave one), then the dialog closes. Closing it any other
// way leaves the answer as the caller set it.
#include <cstdint>
#include <string>

#include "ui/form.h"

namespace zelkor::dialogs {

class QuestionDialog : public ui::Form {
 public:
  void setAnswer(std::uint8_t* answer) { answer_ = answer; }
  std::uint8_t* answer() const { return answer_; }

 protected:
  QuestionDialog(std::string name, ui::Form* owner) : ui::Form(std::move(name), owner) {}
  // Records `value` and closes the dialog.
  void Answer(std::uint8_t value);

 private:
  std::uint8_t* answer_ = nullptr;
};

}  // namespace zelkor::dialogs
