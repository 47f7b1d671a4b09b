#include "dialogs/frm_no_proper_drive.h"

#include "dialogs/dialog_support.h"

namespace zelkor::dialogs {

TNoProperDrive::TNoProperDrive(ui::Form* owner) : ui::Form("TNoProperDrive", owner) {
  setCaption("Firmware Updater");
  setBorderStyle(ui::BorderStyle::Dialog);
  setBorderIcons(ui::BorderIcons::systemMenuOnly());
  setPosition(ui::FormPosition::ScreenCenter);
  cmdOK.setKind(ui::ButtonKind::Ok);
  LayOut();
}

void TNoProperDrive::ApplyLanguage(std::int32_t language) {
  if (language == kLanguageBig5) {
    setCaption(OwnerTitle(*this));
    Label1.setCaption("您所使用的光碟機並不適用於這個韌體更新程式 !");
    cmdOK.setCaption("確定");
  } else if (language == kLanguageShiftJis) {
    setCaption("ファームウェア　アップデータ");
    Label1.setCaption("このプログラムに対応したDVDドライプが見つかりません。");
    cmdOK.setCaption("OK");
    UseJapaneseFont(Label1, 9);
    UseJapaneseFont(cmdOK, 10);
  } else {
    setCaption("Firmware Updater");
    cmdOK.setCaption("OK");
  }
  LayOut();
}

void TNoProperDrive::LayOut() {
  StackLayout(*this, {&Label1}, {&cmdOK}, 240);
}

}  // namespace zelkor::dialogs
