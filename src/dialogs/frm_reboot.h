#pragma once
// Frmreboot: after a successful update, restart the computer now or later.
#include <cstdint>

#include "platform/system_facts.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TReboot : public ui::Form {
 public:
  // `facts` is the system whose restart service the Now button asks.
  TReboot(ui::Form* owner, platform::SystemFacts& facts);

  // Texts of the LanguageCode: 1 Traditional Chinese, 2 Japanese (the second line stays
  // English), anything else English.
  void ApplyLanguage(std::int32_t language);

  ui::Label Label1{*this, "Label1", "Your computer needs to be rebooted."};
  ui::Label Label2{*this, "Label2", "A reboot is necesarry, and that all data should be saved. "};
  // A close button: it ends the dialog without a restart.
  ui::Button cmdRebootLater{*this, "cmdRebootLater"};
  ui::Button cmdRebootNow{*this, "cmdRebootNow"};

  // Asks for a forced restart; the button's modal result then ends the dialog, whether the
  // request was accepted or not.
  void cmdRebootNowClick();

  void LayOut();

 private:
  platform::SystemFacts& facts_;
};

}  // namespace zelkor::dialogs
