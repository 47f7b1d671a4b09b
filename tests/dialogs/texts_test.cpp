// The texts each dialog shows: the form's own English texts, and what the language operation
// puts in their place for each LanguageCode (any code but 1 and 2 reads English).
#include "dialogs_fixture.h"

namespace zelkor::dialogs::test {
namespace {

using Texts = std::map<std::string, std::string>;

// Pairs a dialog kind with every text it should show, keyed by control name and by "title" for the
// caption. The tests compare the whole map at once, so a control that shows up, goes missing or is
// hidden fails the check just as a wrong text does.
struct Case {
  Kind kind;
  Texts texts;  // title and every visible text
};

// Both kFormDefaults and kEnglish hold this, because the English operation leaves the confirm
// dialog's first line as the form has it.
const char* const kCfmEnglishLine =
    "Do not open the drive while the update is running.\n"
    "Click the Update button to start the Update.";
// Kept across the form and the English table. Only ShowMsg's title differs: the form's "ShowMsg"
// becomes "Warning" after any language operation.
const char* const kShowMsgEnglish =
    "Your drive's Firmware is already the most updated !\nDo you wish to continue ?";

// What the forms show before any language operation.
const Case kFormDefaults[] = {
    {Kind::UpdateCfm,
     {{"title", "Update Confirm ..."},
      {"Label1", kCfmEnglishLine},
      {"Label2", "FW Information"},
      {"Label3", "Current"},
      {"Label4", "After Updating"},
      {"Label5", "Version"},
      {"lblOldFW", "XXXX"},
      {"Label8", "-->"},
      {"lblNewFW", "XXXX"},
      {"cmdOK", "Update"},
      {"cmdCancel", "Cancel"}}},
    {Kind::ShowMsg,
     {{"title", "ShowMsg"}, {"lblShowMsg", kShowMsgEnglish}, {"cmdYes", "&Yes"}, {"cmdNo", "&No"}}},
    {Kind::MostUpdate,
     {{"title", "Firmware Updater"},
      {"Label1", "This DVD drive does not need update."},
      {"cmdOK", "OK"}}},
    {Kind::EjectDisc,
     {{"title", "Firmware Updater"},
      {"Label1", "Under insert disk"},
      {"Label2", "Please click \"OK\" button and eject the disk."},
      {"cmdOK", "OK"},
      {"cmdCancel", "Cancel"}}},
    {Kind::Warning,
     {{"title", "Warning Information"},
      {"Label1", "1. Please remove any media from drive."},
      {"Label2", "2. Close other open programs."},
      {"Label3",
       "3. WARNING : Do not shutdown/power down system\r     when firmware is being updated !"},
      {"cmdOK", "Update"},
      {"cmdCancel", "Cancel"}}},
    {Kind::InvalidUser,
     {{"title", "Firmware Updater"},
      {"Label1", "Logined by non-permission user ."},
      {"Label2", "Please login again by administrator user."},
      {"cmdOK", "OK"}}},
    {Kind::NoProperDrive,
     {{"title", "Firmware Updater"}, {"Label1", "No supported drive detected."}, {"cmdOK", "OK"}}},
    {Kind::ShortMsg,
     {{"title", "Please wait..."},
      {"Label1", "Creating service and scanning port, please wait ..."}}},
    {Kind::Reboot,
     {{"title", "Reboot Warning"},
      {"Label1", "Your computer needs to be rebooted."},
      {"Label2", "A reboot is necesarry, and that all data should be saved. "},
      {"cmdRebootLater", "&Later"},
      {"cmdRebootNow", "&Now"}}},
    {Kind::RebootNURA,
     {{"title", "Reboot Warning"},
      {"Label1", "The firmware has been successfully updated."},
      {"Label2", "Please restart your computer to complete the installation."},
      {"cmdRebootNURANow", "Reboot"}}},
    // English whatever the language: it has no language operation.
    {Kind::Restart,
     {{"title", "Restart Warning"},
      {"Label1", "Your computer needs to restart for\rchanges to take effect.  Restart now?"},
      {"cmdRebootLater", "&Later"},
      {"cmdRebootNow", "&Restart"}}},
};

// Expected after the operation for codes 0, 5 and 9. It has no Warning, ShortMsg or Restart
// entries, so those kinds are checked only in their form state. Compared with kFormDefaults, only
// ShowMsg's title and the Reboot texts differ.
const Case kEnglish[] = {
    {Kind::UpdateCfm,
     {{"title", "Update Confirm ..."},
      {"Label1", kCfmEnglishLine},
      {"Label2", "FW Information"},
      {"Label3", "Current"},
      {"Label4", "After Updating"},
      {"Label5", "Version"},
      {"lblOldFW", "XXXX"},
      {"Label8", "-->"},
      {"lblNewFW", "XXXX"},
      {"cmdOK", "Update"},
      {"cmdCancel", "Cancel"}}},
    {Kind::ShowMsg,
     {{"title", "Warning"}, {"lblShowMsg", kShowMsgEnglish}, {"cmdYes", "&Yes"}, {"cmdNo", "&No"}}},
    {Kind::MostUpdate,
     {{"title", "Firmware Updater"},
      {"Label1", "This DVD drive does not need update."},
      {"cmdOK", "OK"}}},
    {Kind::EjectDisc,
     {{"title", "Firmware Updater"},
      {"Label1", "Under insert disk"},
      {"Label2", "Please click \"OK\" button and eject the disk."},
      {"cmdOK", "OK"},
      {"cmdCancel", "Cancel"}}},
    {Kind::InvalidUser,
     {{"title", "Firmware Updater"},
      {"Label1", "Logined by non-permission user ."},
      {"Label2", "Please login again by administrator user."},
      {"cmdOK", "OK"}}},
    {Kind::NoProperDrive,
     {{"title", "Firmware Updater"}, {"Label1", "No supported drive detected."}, {"cmdOK", "OK"}}},
    // The English operation drops the accelerator marks and the second line's trailing space.
    {Kind::Reboot,
     {{"title", "Reboot Warning"},
      {"Label1", "Your computer needs to be rebooted."},
      {"Label2", "A reboot is necesarry, and that all data should be saved."},
      {"cmdRebootLater", "Later"},
      {"cmdRebootNow", "Now"}}},
    {Kind::RebootNURA,
     {{"title", "Reboot Warning"},
      {"Label1", "The firmware has been successfully updated."},
      {"Label2", "Please restart your computer to complete the installation."},
      {"cmdRebootNURANow", "Reboot"}}},
};

// Expected after code 1. Four dialogs take kOwnerTitle as their caption. The version labels, "-->"
// and the "XXXX" placeholders stay as the form has them. InvalidUser lists no Label2 because a
// hidden control is not among the texts compared.
const Case kBig5[] = {
    {Kind::UpdateCfm,
     {{"title", "更新確認 ..."},
      {"Label1", "您按了更新的按鈕以後 , 您所選擇的光碟機托盤會退出 , 然後這個程式將更新韌體"},
      {"Label2", "韌體資訊"},
      {"Label3", "目前"},
      {"Label4", "更新後"},
      {"Label5", "版本"},
      {"lblOldFW", "XXXX"},
      {"Label8", "-->"},
      {"lblNewFW", "XXXX"},
      {"cmdOK", "更新"},
      {"cmdCancel", "取消"}}},
    {Kind::ShowMsg,
     {{"title", "Warning"},
      {"lblShowMsg", "您的光碟機韌體已經是最新版本 !\n您確定要繼續嗎 ?"},
      {"cmdYes", "確定"},
      {"cmdNo", "取消"}}},
    {Kind::MostUpdate,
     {{"title", kOwnerTitle}, {"Label1", "您的光碟機韌體已經是最新版本 !"}, {"cmdOK", "確定"}}},
    {Kind::EjectDisc,
     {{"title", kOwnerTitle},
      {"Label1", "光碟機內有碟片 !"},
      {"Label2", "請按下 OK 按鍵退出光碟片"},
      {"cmdOK", "確定"},
      {"cmdCancel", "取消"}}},
    // The second line is hidden.
    {Kind::InvalidUser,
     {{"title", kOwnerTitle},
      {"Label1", "存取遭拒 ! 您必須具有管理者權限才能更新光碟機韌體 !"},
      {"cmdOK", "確定"}}},
    {Kind::NoProperDrive,
     {{"title", kOwnerTitle},
      {"Label1", "您所使用的光碟機並不適用於這個韌體更新程式 !"},
      {"cmdOK", "確定"}}},
    {Kind::Reboot,
     {{"title", "重新啟動警告"},
      {"Label1", "您的電腦必須重新啟動 !"},
      {"Label2", "      您需要重新啟動電腦,請先儲存目前所有的資料!"},
      {"cmdRebootLater", "稍後"},
      {"cmdRebootNow", "立即"}}},
    {Kind::RebootNURA,
     {{"title", "重新啟動警告"},
      {"Label1", "韌體更新已經完全成功 !"},
      {"Label2", "新的韌體在重新啟動之後才能正常運作.\n請關閉視窗作業系統並重新啟動."},
      {"cmdRebootNURANow", "重新啟動"}}},
};

// Expected after code 2. Unlike Big5, InvalidUser keeps its second line visible with a Japanese
// text, and the UpdateCfm "Version" label stays English.
const Case kShiftJis[] = {
    {Kind::UpdateCfm,
     {{"title", "ファームウェアの確認"},
      {"Label1",
       "ファームウェアのアップデートを行います。\n[アップデート]ボタンをクリックすると、"
       "対象ドライブがイジェクトされアップデートが開始されます。"},
      {"Label2", "ファームウェアの確認"},
      {"Label3", "現在"},
      {"Label4", "アップデート"},
      {"Label5", "Version"},
      {"lblOldFW", "XXXX"},
      {"Label8", "-->"},
      {"lblNewFW", "XXXX"},
      {"cmdOK", "アップデート"},
      {"cmdCancel", "キャンセル"}}},
    {Kind::ShowMsg,
     {{"title", "Warning"},
      {"lblShowMsg",
       "お客様のドライブのファームウェアはすでに最新バージョンになっています。 \n継続しますか？"},
      {"cmdYes", "はい"},
      {"cmdNo", "いいえ"}}},
    {Kind::MostUpdate,
     {{"title", "ファームウェア　アップデータ"},
      {"Label1", "DVDドライブのファームウェアは書き換え不要です。"},
      {"cmdOK", "OK"}}},
    {Kind::EjectDisc,
     {{"title", "ファームウェア　アップデータ"},
      {"Label1", "ディスクが挿入されています。"},
      {"Label2", "「OK」をクリックしてディスクを取り出してください。"},
      {"cmdOK", "OK"},
      {"cmdCancel", "キャンセル"}}},
    {Kind::InvalidUser,
     {{"title", "ファームウェア　アップデータ"},
      {"Label1", "制限ユーザーでログインしています。"},
      {"Label2", "このプログラムは管理者ユーザーでログインして\n実行してください。"},
      {"cmdOK", "OK"}}},
    {Kind::NoProperDrive,
     {{"title", "ファームウェア　アップデータ"},
      {"Label1", "このプログラムに対応したDVDドライプが見つかりません。"},
      {"cmdOK", "OK"}}},
    // The second line stays the form's English one.
    {Kind::Reboot,
     {{"title", "再起動警告"},
      {"Label1", "システムを再起動する必要があります。 !"},
      {"Label2", "A reboot is necesarry, and that all data should be saved. "},
      {"cmdRebootLater", "あとで"},
      {"cmdRebootNow", "いま"}}},
    {Kind::RebootNURA,
     {{"title", "再起動警告"},
      {"Label1", "ファームウェアのアップデートは、正常に終了しました。"},
      {"Label2",
       "更新された内容は、コンピュータの再起動後有効になります。\n"
       "Windowsを終了し、コンピュータを再起動してください。"},
      {"cmdRebootNURANow", "再起動"}}},
};

using TextsTest = DialogTest;

// Each kind is built new and never given a language, so this checks only what the constructors
// set. It is the only place where Warning, ShortMsg and Restart are checked.
TEST_F(TextsTest, FormsStartWithTheirOwnEnglishTexts) {
  Begin();
  for (const Case& c : kFormDefaults) {
    auto form = Make(c.kind);
    EXPECT_EQ(Seen(*form), c.texts) << NameOf(c.kind);
  }
}

TEST_F(TextsTest, LanguageOperationGivesTheTextsOfEachLanguage) {
  // One language code with the table its dialogs must match after the operation.
  struct Column {
    std::int32_t language;
    std::span<const Case> cases;
  };
  // 5 and 9 are no language of their own and read English.
  const Column columns[] = {
      {0, kEnglish}, {5, kEnglish}, {9, kEnglish}, {1, kBig5}, {2, kShiftJis}};
  // Begin runs once; each case still gets a new form, so a language applied in one column never
  // carries into the next.
  Begin();
  for (const Column& column : columns) {
    for (const Case& c : column.cases) {
      auto form = Make(c.kind);
      // Applied once to a form in its default state. The table therefore describes the change from
      // the form's English, not from an earlier language.
      Apply(*form, column.language);
      EXPECT_EQ(Seen(*form), c.texts) << NameOf(c.kind) << " language " << column.language;
    }
  }
}

TEST_F(TextsTest, ChineseOwnersTitleIsTheApplicationsMainWindowForStandingDialogs) {
  // The start-up creates some dialogs without an owner; they take the main window's title.
  Begin();
  // Built directly with a null owner, so the code-1 caption cannot come from an owner form; the
  // test still expects kOwnerTitle.
  auto invalid = ui::makeForm<TInvalidUser>(nullptr);
  invalid->ApplyLanguage(1);
  EXPECT_EQ(invalid->caption(), kOwnerTitle);
  // Chinese hides the second line; the Big5 table leaves it out for the same reason.
  EXPECT_FALSE(invalid->Label2.visible());
  // The same standing dialog set to another language shows its second line again.
  invalid->ApplyLanguage(2);
  EXPECT_TRUE(invalid->Label2.visible());
}

}  // namespace
}  // namespace zelkor::dialogs::test
