/*
 * A single-button notice that the user lacks administrator rights; ApplyLanguage sets the texts
 * for a language code and lays the form out again.
 */
#include "dialogs/frm_invalid_user.h"

#include "dialogs/dialog_support.h"

namespace zelkor::dialogs {

TInvalidUser::TInvalidUser(ui::Form* owner) : ui::Form("TInvalidUser", owner) {
  setCaption("Firmware Updater");
  setBorderStyle(ui::BorderStyle::Dialog);
  setBorderIcons(ui::BorderIcons::systemMenuOnly());
  setPosition(ui::FormPosition::ScreenCenter);
  cmdOK.setKind(ui::ButtonKind::Ok);
  LayOut();
}

void TInvalidUser::ApplyLanguage(std::int32_t language) {
  if (language == kLanguageBig5) {
    setCaption(OwnerTitle(*this));
    // The Chinese first line says it all.
    Label1.setCaption("存取遭拒 ! 您必須具有管理者權限才能更新光碟機韌體 !");
    // Hidden, the second label takes no space in StackLayout; the other languages show it again,
    // since an earlier call may have hidden it.
    Label2.setVisible(false);
    cmdOK.setCaption("確定");
  } else if (language == kLanguageShiftJis) {
    setCaption("ファームウェア　アップデータ");
    Label2.setVisible(true);
    Label1.setCaption("制限ユーザーでログインしています。");
    Label2.setCaption("このプログラムは管理者ユーザーでログインして\n実行してください。");
    cmdOK.setCaption("OK");
    UseJapaneseFont(Label1, 9);
    UseJapaneseFont(Label2, 9);
    UseJapaneseFont(cmdOK, 10);
  } else {
    setCaption("Firmware Updater");
    Label2.setVisible(true);
    cmdOK.setCaption("OK");
  }
  LayOut();
}

void TInvalidUser::LayOut() {
  // One button, so the row is just OK's fitted width, centred.
  StackLayout(*this, {&Label1, &Label2}, {&cmdOK}, 240);
}

}  // namespace zelkor::dialogs
