#pragma once
// Frmwarningov: the three warnings of the "Start" editions before an update; English only.
#include <cstdint>

#include "ui/button.h"
#include "ui/form.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TfrmWarning : public ui::Form {
 public:
  explicit TfrmWarning(ui::Form* owner = nullptr);

  // The caller's answer byte: Update writes 1, Cancel 0; closing by the title bar leaves it.
  void setAnswer(std::uint8_t* answer) { answer_ = answer; }
  std::uint8_t* answer() const { return answer_; }

  ui::Label Label1{*this, "Label1", "1. Please remove any media from drive."};
  ui::Label Label2{*this, "Label2", "2. Close other open programs."};
  ui::Label Label3{*this, "Label3",
                   "3. WARNING : Do not shutdown/power down system\r"
                   "     when firmware is being updated !"};
  ui::Button cmdOK{*this, "cmdOK"};
  ui::Button cmdCancel{*this, "cmdCancel"};

  void LayOut();

 private:
  void cmdOKClick();
  void cmdCancelClick();

  std::uint8_t* answer_ = nullptr;
};

}  // namespace zelkor::dialogs
