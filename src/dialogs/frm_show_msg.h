#pragma once
// Frmshowmsg: the drive already carries the newest firmware; the user decides whether to flash
// it again.
#include <cstdint>

#include "dialogs/question_dialog.h"
#include "ui/button.h"
#include "ui/decorations.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TShowMsg : public QuestionDialog {
 public:
  explicit TShowMsg(ui::Form* owner = nullptr);

  // Texts of the LanguageCode for editions 0, 1, 2, 5, 7 and 8; the other editions keep the
  // form's own texts. In every edition the form is then sized to its message.
  void ApplyLanguage(std::int32_t language, std::int32_t editionMode);

  ui::Image Image1{*this, "Image1", "warning"};
  ui::Label lblShowMsg{*this, "lblShowMsg",
                       "Your drive's Firmware is already the most updated !\n"
                       "Do you wish to continue ?"};
  ui::Button cmdYes{*this, "cmdYes"};
  ui::Button cmdNo{*this, "cmdNo"};

 private:
  // Yes writes 1, No 0.
  void cmdYesClick();
  void cmdNoClick();
  // Width from the picture and the message; the two buttons meet at the centre.
  void SizeToMessage();
};

}  // namespace zelkor::dialogs
