#pragma once
// Frmrebootnura: after a successful update in the dialog-box editions the computer must be
// restarted; the only button restarts it.
#include <cstdint>

#include "platform/system_facts.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TRebootNURA : public ui::Form {
 public:
  // `facts` is the system whose restart service the button asks.
  TRebootNURA(ui::Form* owner, platform::SystemFacts& facts);

  // Texts of the LanguageCode: 1 Traditional Chinese, 2 Japanese, anything else English.
  void ApplyLanguage(std::int32_t language);

  ui::Label Label1{*this, "Label1", "The firmware has been successfully updated."};
  ui::Label Label2{*this, "Label2", "Please restart your computer to complete the installation."};
  ui::Button cmdRebootNURANow{*this, "cmdRebootNURANow"};

  // Asks for a forced restart; the button's modal result then ends the dialog, whether the
  // request was accepted or not.
  void cmdRebootNURANowClick();

  void LayOut();

 private:
  platform::SystemFacts& facts_;
};

}  // namespace zelkor::dialogs
