#pragma once
// Frmmainov: the wizard edition's window. A thin front end over the hidden main window, which
// keeps the engines, the drive list, the revision labels and the update: the wizard copies from
// it, mirrors its progress bar and starts its update command. After a successful update it
// registers the re-check of the next logon; on that run it compares the drive's revision with
// the expected one and shows the result.
#include <cstdint>
#include <string>

#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/decorations.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/memo.h"
#include "ui/progress_bar.h"
#include "ui/timer.h"

namespace zelkor::app {

class TZelkorMain;

class TMainOV : public ui::Form {
 public:
  explicit TMainOV(TZelkorMain& main);

  ui::Panel panLogo{*this, "panLogo"};
  ui::Image imgLogo1{*this, "imgLogo1", "logo1"};
  ui::Image imgLogo2{*this, "imgLogo2", "logo2"};
  ui::Image imgLogo3{*this, "imgLogo3", "logo3"};
  ui::Label lblMessage{*this, "lblMessage"};
  ui::Label lblVersion{*this, "lblVersion"};
  ui::ComboBox cboDrives{*this, "cboDrives"};
  ui::Label lblOldFW{*this, "lblOldFW"};
  ui::Label lblNewFW{*this, "lblNewFW"};
  ui::Image imgRedx{*this, "imgRedx", "redx"};
  ui::Image imgCheck{*this, "imgCheck", "check"};
  ui::Memo memShowMsg{*this, "memShowMsg"};
  ui::ProgressBar pbar{*this, "pbar"};
  ui::Button btnBack{*this, "btnBack", "< &Back"};
  ui::Button btnNext{*this, "btnNext", "&Next >"};
  ui::Button btnCancel{*this, "btnCancel", "Cancel"};
  ui::Timer tmrT1{"tmrT1"};

  // 0 none, 1 welcome, 2 select drive, 3 updating, 4 shut down, 5 verifying, 6 result.
  std::uint8_t Page = 0;
  // The re-check's list position and expected revision, from the command line.
  std::int32_t RecheckItem = 0;
  std::string ExpectedRevision;

  void FormCreate();
  void btnBackClick();
  void btnNextClick();
  void btnCancelClick();
  void cboDrivesChange();
  void tmrT1Timer();

 private:
  void LayOut();
  // Sets the controls of `page` as every page shows them.
  void ShowPage(std::uint8_t page);
  void EnterPage1();
  void EnterPage2();
  void EnterPage3();
  void EnterPage4();
  void EnterPage5();
  // 1 the drive reports the expected revision, 0 another one, 2 no drive at that position.
  void EnterPage6(int result);
  // The revisions and the Next button of page 2, from the main window's selected drive.
  void RefreshDrive();
  bool Confirm(const std::string& text);

  TZelkorMain& main_;
};

}  // namespace zelkor::app
