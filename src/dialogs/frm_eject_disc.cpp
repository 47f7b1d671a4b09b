/*
 * The eject question dialog: the constructor sets up the frame, button kinds and click handlers,
 * ApplyLanguage swaps texts and fonts for a language code, and each text change is followed by
 * LayOut so the form resizes to the new captions.
 */
#include "dialogs/frm_eject_disc.h"

#include "dialogs/dialog_support.h"

namespace zelkor::dialogs {

TEjectDisc::TEjectDisc(ui::Form* owner) : QuestionDialog("TEjectDisc", owner) {
  setCaption("Firmware Updater");
  setBorderStyle(ui::BorderStyle::Dialog);
  setBorderIcons(ui::BorderIcons::systemMenuOnly());
  setPosition(ui::FormPosition::ScreenCenter);
  cmdOK.setKind(ui::ButtonKind::Ok);
  cmdCancel.setKind(ui::ButtonKind::Cancel);
  cmdOK.onClick = [this](ui::Object&) { cmdOKClick(); };
  cmdCancel.onClick = [this](ui::Object&) { cmdCancelClick(); };
  LayOut();
}

void TEjectDisc::cmdOKClick() {
  // Answer(1) records eject; Answer(0) at Cancel means flash with the disc inside.
  Answer(1);
}

void TEjectDisc::cmdCancelClick() {
  Answer(0);
}

void TEjectDisc::ApplyLanguage(std::int32_t language) {
  if (language == kLanguageBig5) {
    setCaption(OwnerTitle(*this));
    Label1.setCaption("光碟機內有碟片 !");
    Label2.setCaption("請按下 OK 按鍵退出光碟片");
    cmdOK.setCaption("確定");
    cmdCancel.setCaption("取消");
  } else if (language == kLanguageShiftJis) {
    setCaption("ファームウェア　アップデータ");
    Label1.setCaption("ディスクが挿入されています。");
    Label2.setCaption("「OK」をクリックしてディスクを取り出してください。");
    cmdOK.setCaption("OK");
    cmdCancel.setCaption("キャンセル");
    // The OK button's Japanese font is one point larger than the other controls'.
    UseJapaneseFont(Label1, 9);
    UseJapaneseFont(Label2, 9);
    UseJapaneseFont(cmdOK, 10);
    UseJapaneseFont(cmdCancel, 9);
  } else {
    // The English labels keep the captions they were declared with.
    setCaption("Firmware Updater");
    cmdOK.setCaption("OK");
    cmdCancel.setCaption("Cancel");
  }
  LayOut();
}

void TEjectDisc::LayOut() {
  StackLayout(*this, {&Label1, &Label2}, {&cmdOK, &cmdCancel}, 240);
}

}  // namespace zelkor::dialogs
