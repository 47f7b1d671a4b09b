#pragma once
// Frmupdatecfm: the last question before an update, showing the drive's current revision beside
// the one it will get.
#include <cstdint>

#include "dialogs/question_dialog.h"
#include "ui/button.h"
#include "ui/decorations.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TUpdateCfm : public QuestionDialog {
 public:
  explicit TUpdateCfm(ui::Form* owner = nullptr);

  // Texts of the LanguageCode: 1 Traditional Chinese, 2 Japanese, anything else English.
  void ApplyLanguage(std::int32_t language);

  ui::Label Label1{*this, "Label1",
                   "Do not open the drive while the update is running.\n"
                   "Click the Update button to start the Update."};
  ui::GroupBox GroupBox1{*this, "GroupBox1"};
  ui::Label Label2{*this, "Label2", "FW Information"};
  ui::Label Label3{*this, "Label3", "Current"};
  ui::Label Label4{*this, "Label4", "After Updating"};
  ui::Label Label5{*this, "Label5", "Version"};
  // Filled by the caller with the current and the new revision.
  ui::Label lblOldFW{*this, "lblOldFW", "XXXX"};
  ui::Label Label8{*this, "Label8", "-->"};
  ui::Label lblNewFW{*this, "lblNewFW", "XXXX"};
  ui::Button cmdOK{*this, "cmdOK"};
  ui::Button cmdCancel{*this, "cmdCancel"};

  // Places the controls for their current texts; runs again when the form is shown, after the
  // caller has filled in the revisions.
  void LayOut();

 private:
  // Update writes 1, Cancel 0.
  void cmdOKClick();
  void cmdCancelClick();
};

}  // namespace zelkor::dialogs
