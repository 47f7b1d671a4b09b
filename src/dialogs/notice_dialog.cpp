/*
 * Shows a single notice with an OK button. Subclasses supply the three language versions through
 * Texts, and the English one fills the label at construction. ApplyLanguage swaps the title, text
 * and button caption for the chosen language, then lays the form out again.
 */
#include "dialogs/notice_dialog.h"

#include "dialogs/dialog_support.h"

namespace zelkor::dialogs {

NoticeDialog::NoticeDialog(std::string name, ui::Form* owner, Texts texts)
    : ui::Form(std::move(name), owner),
      Label1(*this, "Label1", std::string(texts.english)),
      texts_(texts) {
  setCaption("Firmware Updater");
  setBorderStyle(ui::BorderStyle::Dialog);
  setBorderIcons(ui::BorderIcons::systemMenuOnly());
  setPosition(ui::FormPosition::ScreenCenter);
  cmdOK.setKind(ui::ButtonKind::Ok);
  LayOut();
}

void NoticeDialog::ApplyLanguage(std::int32_t language) {
  if (language == kLanguageBig5) {
    // The Traditional Chinese title comes from the owner form instead of fixed text.
    setCaption(OwnerTitle(*this));
    Label1.setCaption(std::string(texts_.chinese));
    cmdOK.setCaption("確定");
  } else if (language == kLanguageShiftJis) {
    setCaption("ファームウェア　アップデータ");
    Label1.setCaption(std::string(texts_.japanese));
    cmdOK.setCaption("OK");
    UseJapaneseFont(Label1, 9);
    UseJapaneseFont(cmdOK, 10);
  } else {
    setCaption("Firmware Updater");
    cmdOK.setCaption("OK");
  }
  LayOut();
}

void NoticeDialog::LayOut() {
  StackLayout(*this, {&Label1}, {&cmdOK}, 240);
}

}  // namespace zelkor::dialogs
