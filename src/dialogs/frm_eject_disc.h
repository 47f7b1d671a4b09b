#pragma once
// Frmejectdisc: a disc is in the drive about to be flashed; the user may have it ejected.
#include <cstdint>

#include "ui/button.h"
#include "ui/form.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TEjectDisc : public ui::Form {
 public:
  explicit TEjectDisc(ui::Form* owner = nullptr);

  // The caller's answer byte: OK (eject) writes 1, Cancel (flash with the disc inside) 0;
  // closing by the title bar leaves it.
  void setAnswer(std::uint8_t* answer) { answer_ = answer; }
  std::uint8_t* answer() const { return answer_; }

  // Texts of the LanguageCode: 1 Traditional Chinese (titled as the owner), 2 Japanese,
  // anything else English.
  void ApplyLanguage(std::int32_t language);

  ui::Label Label1{*this, "Label1", "Under insert disk"};
  ui::Label Label2{*this, "Label2", "Please click \"OK\" button and eject the disk."};
  ui::Button cmdOK{*this, "cmdOK"};
  ui::Button cmdCancel{*this, "cmdCancel"};

  void LayOut();

 private:
  void cmdOKClick();
  void cmdCancelClick();

  std::uint8_t* answer_ = nullptr;
};

}  // namespace zelkor::dialogs
