#include "dialogs/frm_most_update.h"

#include "dialogs/dialog_support.h"

namespace zelkor::dialogs {

TMostUpdate::TMostUpdate(ui::Form* owner) : ui::Form("TMostUpdate", owner) {
  setCaption("Firmware Updater");
  setBorderStyle(ui::BorderStyle::Dialog);
  setBorderIcons(ui::BorderIcons::systemMenuOnly());
  setPosition(ui::FormPosition::ScreenCenter);
  cmdOK.setKind(ui::ButtonKind::Ok);
  LayOut();
}

void TMostUpdate::ApplyLanguage(std::int32_t language) {
  if (language == kLanguageBig5) {
    setCaption(OwnerTitle(*this));
    Label1.setCaption("您的光碟機韌體已經是最新版本 !");
    cmdOK.setCaption("確定");
  } else if (language == kLanguageShiftJis) {
    setCaption("ファームウェア　アップデータ");
    Label1.setCaption("DVDドライブのファームウェアは書き換え不要です。");
    cmdOK.setCaption("OK");
    UseJapaneseFont(Label1, 9);
    UseJapaneseFont(cmdOK, 10);
  } else {
    setCaption("Firmware Updater");
    cmdOK.setCaption("OK");
  }
  LayOut();
}

void TMostUpdate::LayOut() {
  StackLayout(*this, {&Label1}, {&cmdOK}, 240);
}

}  // namespace zelkor::dialogs
