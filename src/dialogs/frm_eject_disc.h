#pragma once
// Frmejectdisc: a disc is in the drive about to be flashed; the user may have it ejected.
#include <cstdint>

#include "dialogs/question_dialog.h"
#include "ui/button.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TEjectDisc : public QuestionDialog {
 public:
  explicit TEjectDisc(ui::Form* owner = nullptr);

  // Texts of the LanguageCode: 1 Traditional Chinese (titled as the owner), 2 Japanese,
  // anything else English.
  void ApplyLanguage(std::int32_t language);

  ui::Label Label1{*this, "Label1", "Under insert disk"};
  ui::Label Label2{*this, "Label2", "Please click \"OK\" button and eject the disk."};
  ui::Button cmdOK{*this, "cmdOK"};
  ui::Button cmdCancel{*this, "cmdCancel"};

  void LayOut();

 private:
  // OK (eject) writes 1, Cancel (flash with the disc inside) 0.
  void cmdOKClick();
  void cmdCancelClick();
};

}  // namespace zelkor::dialogs
