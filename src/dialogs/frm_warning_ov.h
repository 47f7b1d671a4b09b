#pragma once
// Frmwarningov: the three warnings of the "Start" editions before an update; English only.
#include <cstdint>

#include "dialogs/question_dialog.h"
#include "ui/button.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TfrmWarning : public QuestionDialog {
 public:
  explicit TfrmWarning(ui::Form* owner = nullptr);

  ui::Label Label1{*this, "Label1", "1. Please remove any media from drive."};
  ui::Label Label2{*this, "Label2", "2. Close other open programs."};
  ui::Label Label3{*this, "Label3",
                   "3. WARNING : Do not shutdown/power down system\r"
                   "     when firmware is being updated !"};
  ui::Button cmdOK{*this, "cmdOK"};
  ui::Button cmdCancel{*this, "cmdCancel"};

  void LayOut();

 private:
  // Update writes 1, Cancel 0.
  void cmdOKClick();
  void cmdCancelClick();
};

}  // namespace zelkor::dialogs
