/*
 * Writes a button's answer into the caller's byte, when one was given, then closes the dialog.
 */
#include "dialogs/question_dialog.h"

#include "dialogs/dialog_support.h"

namespace zelkor::dialogs {

void QuestionDialog::Answer(std::uint8_t value) {
  if (answer_) *answer_ = value;
  CloseAfterAnswer(*this);
}

}  // namespace zelkor::dialogs
