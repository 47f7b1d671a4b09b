#include "dialogs/frm_reboot_nura.h"

#include <algorithm>

#include "dialogs/dialog_support.h"
#include "sys/os_info.h"

namespace zelkor::dialogs {

namespace {
// The width the second line wraps in, unless the first line is wider.
constexpr int kTextWidth = 300;
}  // namespace

TRebootNURA::TRebootNURA(ui::Form* owner, platform::SystemFacts& facts)
    : ui::Form("TRebootNURA", owner), facts_(facts) {
  setCaption("Reboot Warning");
  setBorderStyle(ui::BorderStyle::Dialog);
  setBorderIcons(ui::BorderIcons::none());
  setFormStyle(ui::FormStyle::StayOnTop);
  setPosition(ui::FormPosition::OwnerFormCenter);
  Label1.editFont([](ui::Font& f) { f.style.bold = true; });
  Label2.editFont([](ui::Font& f) { f.style.bold = true; });
  Label2.setWordWrap(true);
  cmdRebootNURANow.setKind(ui::ButtonKind::Yes);
  cmdRebootNURANow.setCaption("Reboot");
  cmdRebootNURANow.setHint("RebootNURA Now");
  cmdRebootNURANow.onClick = [this](ui::Object&) { cmdRebootNURANowClick(); };
  LayOut();
}

void TRebootNURA::cmdRebootNURANowClick() {
  // A refused restart is not reported: the program ends all the same.
  sys::OSInfo(facts_).RestartComputer();
  CloseAfterAnswer(*this);
}

void TRebootNURA::ApplyLanguage(std::int32_t language) {
  if (language == kLanguageBig5) {
    setCaption("重新啟動警告");
    Label1.setCaption("韌體更新已經完全成功 !");
    Label2.setCaption("新的韌體在重新啟動之後才能正常運作.\n請關閉視窗作業系統並重新啟動.");
    cmdRebootNURANow.setCaption("重新啟動");
  } else if (language == kLanguageShiftJis) {
    setCaption("再起動警告");
    Label1.setCaption("ファームウェアのアップデートは、正常に終了しました。");
    Label2.setCaption(
        "更新された内容は、コンピュータの再起動後有効になります。\n"
        "Windowsを終了し、コンピュータを再起動してください。");
    cmdRebootNURANow.setCaption("再起動");
    UseJapaneseFont(Label1, 9);
    UseJapaneseFont(Label2, 9);
    UseJapaneseFont(cmdRebootNURANow, 8);
  } else {
    setCaption("Reboot Warning");
    Label1.setCaption("The firmware has been successfully updated.");
    Label2.setCaption("Please restart your computer to complete the installation.");
    cmdRebootNURANow.setCaption("Reboot");
  }
  LayOut();
}

void TRebootNURA::LayOut() {
  // The wrapped second line is as wide as the first line, or the standard width when that is
  // wider; its height follows its text.
  Label2.setWidth(std::max(Label1.width(), kTextWidth));
  StackLayout(*this, {&Label1, &Label2}, {&cmdRebootNURANow}, 280);
}

}  // namespace zelkor::dialogs
