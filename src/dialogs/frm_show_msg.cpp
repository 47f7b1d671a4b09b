/*
 * Builds the question shown when the drive already has the newest firmware: a warning picture, a
 * two-line message, and Yes/No buttons that answer 1 or 0 through QuestionDialog. ApplyLanguage
 * swaps in Traditional Chinese, Japanese or English texts, but only for the editions
 * EditionHasTexts accepts. Every call ends in SizeToMessage, so the form fits whatever the label
 * now holds. The constructor also sizes the form once, so it is usable even if ApplyLanguage is
 * never called.
 */
#include "dialogs/frm_show_msg.h"

#include <algorithm>

#include "dialogs/dialog_support.h"

namespace zelkor::dialogs {

namespace {

// Editions 0, 1, 2, 5, 7 and 8 get translated texts. Any other value, negatives included, falls to
// false and keeps the form's built-in English.
bool EditionHasTexts(std::int32_t editionMode) {
  switch (editionMode) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 7:
    case 8:
      return true;
    default:
      return false;
  }
}

}  // namespace

TShowMsg::TShowMsg(ui::Form* owner) : QuestionDialog("TShowMsg", owner) {
  setCaption("ShowMsg");
  setBorderStyle(ui::BorderStyle::Dialog);
  setBorderIcons(ui::BorderIcons::systemMenuOnly());
  setPosition(ui::FormPosition::ScreenCenter);
  Image1.setBounds(8, 12, 32, 32);
  // The message is plain text, so an ampersand in it shows as itself instead of marking an
  // accelerator.
  lblShowMsg.setShowAccelChar(false);
  lblShowMsg.setBounds(48, 12, lblShowMsg.width(), lblShowMsg.height());
  cmdYes.setKind(ui::ButtonKind::Yes);
  cmdNo.setKind(ui::ButtonKind::No);
  cmdYes.onClick = [this](ui::Object&) { cmdYesClick(); };
  cmdNo.onClick = [this](ui::Object&) { cmdNoClick(); };
  SizeToMessage();
}

void TShowMsg::cmdYesClick() {
  Answer(1);
}

void TShowMsg::cmdNoClick() {
  Answer(0);
}

void TShowMsg::ApplyLanguage(std::int32_t language, std::int32_t editionMode) {
  if (EditionHasTexts(editionMode)) {
    setCaption("Warning");
    if (language == kLanguageBig5) {
      lblShowMsg.setCaption("您的光碟機韌體已經是最新版本 !\n您確定要繼續嗎 ?");
      cmdYes.setCaption("確定");
      cmdNo.setCaption("取消");
    } else if (language == kLanguageShiftJis) {
      lblShowMsg.setCaption(
          "お客様のドライブのファームウェアはすでに最新バージョンになっています。 \n"
          "継続しますか？");
      cmdYes.setCaption("はい");
      cmdNo.setCaption("いいえ");
      // The Japanese captions need a font that carries their glyphs, so it goes on all three
      // controls whose captions changed.
      UseJapaneseFont(lblShowMsg);
      UseJapaneseFont(cmdYes);
      UseJapaneseFont(cmdNo);
    } else {
      lblShowMsg.setCaption(
          "Your drive's Firmware is already the most updated !\nDo you wish to continue ?");
      cmdYes.setCaption("&Yes");
      cmdNo.setCaption("&No");
      // The wizard edition's English message is set in the Big5 character set.
      if (editionMode == 2) {
        lblShowMsg.editFont([](ui::Font& f) {
          f.charset = ui::kChineseBig5Charset;
          f.setSize(9);
        });
      }
    }
  }
  // Sizing runs even when the edition kept its texts, because the label's size decides the form's
  // width and the buttons' row.
  SizeToMessage();
}

void TShowMsg::SizeToMessage() {
  // The fixed 34 pixels add margins around the picture and the label. For example, a 32-wide
  // picture and a 260-wide label give a form 326 wide.
  setWidth(Image1.width() + lblShowMsg.width() + 34);
  // The buttons start 16 pixels below whichever ends lower, the picture or the message. For
  // example, a picture ending at 44 and a 30-high label ending at 42 put the buttons at 60.
  const int buttonsTop =
      std::max(Image1.top() + Image1.height(), lblShowMsg.top() + lblShowMsg.height()) + 16;
  setClientSize(clientWidth(), buttonsTop + cmdYes.height() + 12);
  // The buttons sit 5 pixels either side of half the form's outer width, so the pair is centred
  // with a 10-pixel gap between them.
  cmdYes.setBounds(width() / 2 - cmdYes.width() - 5, buttonsTop, cmdYes.width(), cmdYes.height());
  cmdNo.setBounds(width() / 2 + 5, buttonsTop, cmdNo.width(), cmdNo.height());
}

}  // namespace zelkor::dialogs
