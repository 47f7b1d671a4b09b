/*
 * The restart question shown after an update: Later is a close button that ends the dialog, Now
 * asks the system for a restart through OSInfo and then ends the dialog with CloseAfterAnswer.
 * ApplyLanguage swaps texts and fonts and re-runs the layout.
 */
#include "dialogs/frm_reboot.h"

#include "dialogs/dialog_support.h"
#include "sys/os_info.h"

namespace zelkor::dialogs {

TReboot::TReboot(ui::Form* owner, platform::SystemFacts& facts)
    : ui::Form("TReboot", owner), facts_(facts) {
  setCaption("Reboot Warning");
  setBorderStyle(ui::BorderStyle::Dialog);
  setBorderIcons(ui::BorderIcons::none());
  setPosition(ui::FormPosition::OwnerFormCenter);
  Label1.editFont([](ui::Font& f) {
    f.style.bold = true;
    f.color = ui::clNavy;
  });
  Label2.editFont([](ui::Font& f) { f.color = ui::clNavy; });
  cmdRebootLater.setKind(ui::ButtonKind::Close);
  cmdRebootLater.setCaption("&Later");
  cmdRebootLater.setHint("Reboot Later");
  cmdRebootNow.setKind(ui::ButtonKind::Yes);
  cmdRebootNow.setCaption("&Now");
  cmdRebootNow.setHint("Reboot Now");
  // Later has no click handler; its Close kind ends the dialog on its own.
  cmdRebootNow.onClick = [this](ui::Object&) { cmdRebootNowClick(); };
  LayOut();
}

void TReboot::cmdRebootNowClick() {
  // A refused restart is not reported: the program ends as after Later.
  sys::OSInfo(facts_).RestartComputer();
  // Runs after the restart request returns, so the dialog ends whether or not a restart is under
  // way.
  CloseAfterAnswer(*this);
}

void TReboot::ApplyLanguage(std::int32_t language) {
  if (language == kLanguageBig5) {
    setCaption("重新啟動警告");
    Label1.setCaption("您的電腦必須重新啟動 !");
    Label2.setCaption("      您需要重新啟動電腦,請先儲存目前所有的資料!");
    cmdRebootLater.setCaption("稍後");
    cmdRebootNow.setCaption("立即");
  } else if (language == kLanguageShiftJis) {
    setCaption("再起動警告");
    Label1.setCaption("システムを再起動する必要があります。 !");
    cmdRebootLater.setCaption("あとで");
    cmdRebootNow.setCaption("いま");
    // The buttons get 8 points here, one less than the label.
    UseJapaneseFont(Label1, 9);
    UseJapaneseFont(cmdRebootLater, 8);
    UseJapaneseFont(cmdRebootNow, 8);
  } else {
    setCaption("Reboot Warning");
    Label1.setCaption("Your computer needs to be rebooted.");
    Label2.setCaption("A reboot is necesarry, and that all data should be saved.");
    cmdRebootLater.setCaption("Later");
    cmdRebootNow.setCaption("Now");
  }
  LayOut();
}

void TReboot::LayOut() {
  // Later is listed first, so it sits at the left of the centred row.
  StackLayout(*this, {&Label1, &Label2}, {&cmdRebootLater, &cmdRebootNow}, 280);
}

}  // namespace zelkor::dialogs
