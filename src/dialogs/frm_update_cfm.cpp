/*
 * Builds the last confirmation before an update: a bold warning, a group box with a small table of
 * the drive's current revision beside the new one, and Update/Cancel buttons that answer 1 or 0
 * through QuestionDialog. ApplyLanguage fills every fixed text from one of three text sets. LayOut
 * recomputes all positions from the controls' current sizes. LayOut runs at construction, after
 * each language change and again on show, because the caller writes lblOldFW and lblNewFW between
 * construction and showing, and their widths decide the table's columns.
 */
#include "dialogs/frm_update_cfm.h"

#include <algorithm>

#include "dialogs/dialog_support.h"

namespace zelkor::dialogs {

TUpdateCfm::TUpdateCfm(ui::Form* owner) : QuestionDialog("TUpdateCfm", owner) {
  setCaption("Update Confirm ...");
  setBorderStyle(ui::BorderStyle::Dialog);
  setBorderIcons(ui::BorderIcons::none());
  setPosition(ui::FormPosition::ScreenCenter);

  // Label1 is bold; Label2, the group's heading, is bold and underlined.
  Label1.editFont([](ui::Font& f) { f.style.bold = true; });
  Label2.editFont([](ui::Font& f) {
    f.style.bold = true;
    f.style.underline = true;
  });
  for (ui::Label* revision : {&lblOldFW, &lblNewFW}) {
    // Revisions are the drive's and the image's own bytes, "&" included.
    revision->setShowAccelChar(false);
    revision->editFont([](ui::Font& f) {
      f.style.bold = true;
      f.color = ui::clNavy;
    });
  }
  // Reparenting into GroupBox1 makes these labels' bounds relative to the group, which is what
  // LayOut's kInner offsets assume.
  for (ui::Label* inside : {&Label2, &Label3, &Label4, &Label5, &lblOldFW, &Label8, &lblNewFW})
    inside->setParent(&GroupBox1);

  cmdOK.setKind(ui::ButtonKind::Ok);
  cmdOK.setCaption("Update");
  cmdCancel.setKind(ui::ButtonKind::Cancel);
  cmdOK.onClick = [this](ui::Object&) { cmdOKClick(); };
  cmdCancel.onClick = [this](ui::Object&) { cmdCancelClick(); };
  // Layout is redone on show so that revisions filled in after construction widen the columns they
  // sit in.
  onShow = [this](ui::Object&) { LayOut(); };
  LayOut();
}

void TUpdateCfm::cmdOKClick() {
  Answer(1);
}

void TUpdateCfm::cmdCancelClick() {
  Answer(0);
}

void TUpdateCfm::ApplyLanguage(std::int32_t language) {
  struct Texts {
    const char* title;
    const char* label1;
    const char* label2;
    const char* label3;
    const char* label4;
    const char* label5;
    const char* ok;
    const char* cancel;
  };
  static constexpr Texts kEnglish{"Update Confirm ...",
                                  "Do not open the drive while the update is running.\n"
                                  "Click the Update button to start the Update.",
                                  "FW Information",
                                  "Current",
                                  "After Updating",
                                  "Version",
                                  "Update",
                                  "Cancel"};
  static constexpr Texts kBig5{"更新確認 ...",
                               "您按了更新的按鈕以後 , 您所選擇的光碟機托盤會退出 , "
                               "然後這個程式將更新韌體",
                               "韌體資訊",
                               "目前",
                               "更新後",
                               "版本",
                               "更新",
                               "取消"};
  static constexpr Texts kShiftJis{"ファームウェアの確認",
                                   "ファームウェアのアップデートを行います。\n"
                                   "[アップデート]ボタンをクリックすると、"
                                   "対象ドライブがイジェクトされアップデートが開始されます。",
                                   "ファームウェアの確認",
                                   "現在",
                                   "アップデート",
                                   "Version",
                                   "アップデート",
                                   "キャンセル"};
  // LanguageCode 1 picks Big5 and 2 Shift-JIS; any other value, 0 and negatives included, gets
  // English.
  const Texts& t = language == kLanguageBig5       ? kBig5
                   : language == kLanguageShiftJis ? kShiftJis
                                                   : kEnglish;
  setCaption(t.title);
  Label1.setCaption(t.label1);
  Label2.setCaption(t.label2);
  Label3.setCaption(t.label3);
  Label4.setCaption(t.label4);
  Label5.setCaption(t.label5);
  cmdOK.setCaption(t.ok);
  cmdCancel.setCaption(t.cancel);
  // Only Japanese changes fonts, with labels at size 9 and buttons at 8. The other branches leave
  // fonts as they are.
  if (language == kLanguageShiftJis) {
    for (ui::Label* l : {&Label1, &Label2, &Label3, &Label4, &Label5}) UseJapaneseFont(*l, 9);
    UseJapaneseFont(cmdOK, 8);
    UseJapaneseFont(cmdCancel, 8);
  }
  // The new texts change the labels' sizes, so every position is computed again.
  LayOut();
}

void TUpdateCfm::LayOut() {
  // Inside the group: the heading, then a small table with the column heads above the two
  // revisions and the row head at the left.
  constexpr int kInner = 12;
  constexpr int kColumnGap = 14;
  Label2.setBounds(kInner, 18, Label2.width(), Label2.height());
  // The column heads start 8 pixels below the heading, and the revision row starts 6 pixels below
  // the taller head.
  const int headsTop = Label2.top() + Label2.height() + 8;
  const int headsHeight = std::max(Label3.height(), Label4.height());
  const int rowTop = headsTop + headsHeight + 6;
  const int rowHeight =
      std::max({Label5.height(), lblOldFW.height(), Label8.height(), lblNewFW.height()});
  // Columns run left to right: row head, current revision, arrow, new revision, each followed by a
  // 14-pixel gap. For example, a 40-wide Label5 puts the current column at 12+40+14=66, and a
  // 50-wide current column puts the arrow at 130.
  const int current = kInner + Label5.width() + kColumnGap;
  const int currentWidth = std::max(Label3.width(), lblOldFW.width());
  const int arrow = current + currentWidth + kColumnGap;
  const int after = arrow + Label8.width() + kColumnGap;
  const int afterWidth = std::max(Label4.width(), lblNewFW.width());
  // place centres a label vertically in its row by integer division. For example, a 13-high label
  // in a 17-high row moves down 2 pixels.
  auto place = [](ui::Label& l, int left, int top, int rowHeight) {
    l.setBounds(left, top + (rowHeight - l.height()) / 2, l.width(), l.height());
  };
  place(Label3, current, headsTop, headsHeight);
  place(Label4, after, headsTop, headsHeight);
  place(Label5, kInner, rowTop, rowHeight);
  place(lblOldFW, current, rowTop, rowHeight);
  place(Label8, arrow, rowTop, rowHeight);
  place(lblNewFW, after, rowTop, rowHeight);
  // The group reaches whichever ends further right, the table or the heading, plus the inner
  // margin.
  const int groupWidth = std::max(after + afterWidth, Label2.left() + Label2.width()) + kInner;
  const int groupHeight = rowTop + rowHeight + kInner;

  FitButtonWidth(cmdOK);
  FitButtonWidth(cmdCancel);
  // The form is never narrower than 300 pixels; otherwise it is as wide as the widest of the
  // message, the group and the button row, each with kMargin on both sides.
  const int width = std::max({300, Label1.width() + 2 * kMargin, groupWidth + 2 * kMargin,
                              ButtonRowWidth({&cmdOK, &cmdCancel}) + 2 * kMargin});
  Label1.setBounds(kMargin, 12, Label1.width(), Label1.height());
  const int groupTop = Label1.top() + Label1.height() + 10;
  // The group spans the whole client width less the margins, even when its table is narrower.
  GroupBox1.setBounds(kMargin, groupTop, width - 2 * kMargin, groupHeight);
  const int buttonsTop = groupTop + groupHeight + 12;
  setClientSize(width, buttonsTop + cmdOK.height() + 12);
  CentreButtons(*this, buttonsTop, {&cmdOK, &cmdCancel});
}

}  // namespace zelkor::dialogs
