#pragma once
// Frmrebootov: the restart question of the "Start" editions; English only.
#include "platform/system_facts.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TfrmRestart : public ui::Form {
 public:
  // `facts` is the system whose restart service the Restart button asks.
  TfrmRestart(ui::Form* owner, platform::SystemFacts& facts);

  ui::Label Label1{*this, "Label1",
                   "Your computer needs to restart for\rchanges to take effect.  Restart now?"};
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
