/*
 * The English-only restart question: Later ends the dialog through its Close kind, Restart
 * requests a system restart and then ends the dialog via CloseAfterAnswer; LayOut stacks the one
 * label above both buttons.
 */
#include "dialogs/frm_reboot_ov.h"

#include "dialogs/dialog_support.h"
#include "sys/os_info.h"

namespace zelkor::dialogs {

TfrmRestart::TfrmRestart(ui::Form* owner, platform::SystemFacts& facts)
    : ui::Form("TfrmRestart", owner), facts_(facts) {
  setCaption("Restart Warning");
  setBorderStyle(ui::BorderStyle::Dialog);
  // Unlike TReboot, this form keeps its system menu and opens centred on the screen.
  setBorderIcons(ui::BorderIcons::systemMenuOnly());
  setPosition(ui::FormPosition::ScreenCenter);
  Label1.editFont([](ui::Font& f) { f.style.bold = true; });
  cmdRebootLater.setKind(ui::ButtonKind::Close);
  cmdRebootLater.setCaption("&Later");
  cmdRebootLater.setHint("Reboot Later");
  cmdRebootNow.setKind(ui::ButtonKind::Yes);
  cmdRebootNow.setCaption("&Restart");
  cmdRebootNow.setHint("Reboot Now");
  cmdRebootNow.onClick = [this](ui::Object&) { cmdRebootNowClick(); };
  LayOut();
}

void TfrmRestart::cmdRebootNowClick() {
  // A refused restart is not reported: the program ends as after Later.
  sys::OSInfo(facts_).RestartComputer();
  CloseAfterAnswer(*this);
}

void TfrmRestart::LayOut() {
  // Only Label1 is stacked, with Later placed to the left of Restart.
  StackLayout(*this, {&Label1}, {&cmdRebootLater, &cmdRebootNow}, 260);
}

}  // namespace zelkor::dialogs
