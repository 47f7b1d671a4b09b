#include "app/zelkor_main.h"

#include <filesystem>
#include <iostream>

#include "image/image_file.h"
#include "image/image_location.h"
#include "ui/application.h"

namespace zelkor::app {

namespace {

TZelkorMain* mainWindow = nullptr;

// The text of the selected language: 1 Traditional Chinese, 2 Japanese, anything else English.
std::string_view ByLanguage(std::int32_t language, std::string_view english,
                            std::string_view chinese, std::string_view japanese) {
  if (language == 1) return chinese;
  if (language == 2) return japanese;
  return english;
}

ui::Application& App() {
  return *ui::Application::current();
}

}  // namespace

TZelkorMain* MainWindow() {
  return mainWindow;
}

TZelkorMain::TZelkorMain(platform::Platform& machine, image::StampedArea area,
                         image::OptionSettings& settings, std::vector<std::string> arguments)
    : ui::Form("TZelkorMain"),
      Label1(*this, "Label1", "Please select target drive :"),
      cboDrives(*this, "cboDrives"),
      cmdUpdate(*this, "cmdUpdate", "&Update"),
      cmdClose(*this, "cmdClose"),
      lblUpdateMsg(*this, "lblUpdateMsg", "t will be updated from"),
      lblOldFW(*this, "lblOldFW", "XXXX"),
      lblTo(*this, "lblTo", "to"),
      lblNewFW(*this, "lblNewFW", "XXXX"),
      Bevel1(*this, "Bevel1"),
      lblMsg(*this, "lblMsg", "Message"),
      pbar(*this, "pbar"),
      lblPercent(*this, "lblPercent", "100%"),
      tmr("tmr"),
      tmrCloseMsg("tmrCloseMsg"),
      machine_(machine),
      area_(area),
      settings_(settings),
      arguments_(std::move(arguments)),
      osInfo_(machine.systemFacts()) {
  // The callbacks of the workers reach the window through this pointer.
  mainWindow = this;
  LayOut();
  onShow = [this](ui::Object&) { FormShow(); };
  tmrCloseMsg.onTimer = [this](ui::Object&) { tmrCloseMsgTimer(); };
  cmdClose.onClick = [](ui::Object&) { App().terminate(); };
  StartUp();
}

void TZelkorMain::LayOut() {
  setClientSize(494, 140);
  setBorderStyle(ui::BorderStyle::Single);
  setBorderIcons(ui::BorderIcons::systemMenuOnly());
  setPosition(ui::FormPosition::ScreenCenter);

  const ui::Font arial = ui::Font::pixels("Arial", 11, {}, ui::clBlack);
  const ui::Font tahomaBold = ui::Font::pixels("Tahoma", 11, {.bold = true});
  const ui::Font tahomaNavy = ui::Font::pixels("Tahoma", 11, {.bold = true}, ui::clNavy);

  Label1.setBounds(12, 4, Label1.width(), Label1.height());
  Label1.setFont(arial);
  cboDrives.setBounds(8, 24, 374, 21);
  cboDrives.setStyle(ui::ComboStyle::DropDownList);
  cboDrives.setFont(ui::Font::pixels("Courier New", 13));
  cboDrives.setItemHeight(16);
  cmdUpdate.setBounds(386, 24, 106, 25);
  cmdUpdate.setFont(tahomaBold);
  cmdClose.setKind(ui::ButtonKind::Close);
  cmdClose.setBounds(386, 52, 106, 25);
  cmdClose.setFont(tahomaBold);
  lblUpdateMsg.setLeft(11);
  lblUpdateMsg.setTop(56);
  lblUpdateMsg.setFont(arial);
  lblOldFW.setLeft(187);
  lblOldFW.setTop(56);
  lblOldFW.setFont(tahomaNavy);
  lblTo.setLeft(230);
  lblTo.setTop(56);
  lblTo.setFont(arial);
  lblNewFW.setLeft(252);
  lblNewFW.setTop(56);
  lblNewFW.setFont(tahomaNavy);
  Bevel1.setBounds(8, 84, 484, 49);
  lblMsg.setLeft(16);
  lblMsg.setTop(92);
  lblMsg.setFont(tahomaNavy);
  lblMsg.setStatusLine(true);
  pbar.setBounds(16, 112, 429, 13);
  pbar.setRange(0, 100);
  pbar.setSmooth(true);
  lblPercent.setLeft(448);
  lblPercent.setTop(112);
  lblPercent.setFont(tahomaNavy);
  tmr.setEnabled(false);
  tmr.setInterval(100);
  tmrCloseMsg.setEnabled(false);
  tmrCloseMsg.setInterval(3000);
}

void TZelkorMain::End() {
  App().terminate();
}

int TZelkorMain::StartupBox(std::string_view text, std::string_view title, ui::BoxType type,
                            ui::BoxButtons buttons) {
  if (settings_.Unattended) {
    AutoCloseTitle = std::string(title.empty() ? ui::standardTitle(type) : title);
    tmrCloseMsg.setEnabled(true);
  }
  if (title.empty()) return static_cast<int>(App().messageDlg(text, type, buttons));
  return App().messageBox(text, title, type, buttons);
}

void TZelkorMain::StartUp() {
  image::OptionSettings& s = settings_;
  image::PrepareConstraintTables(area_, s);
  setCaption(area_.text(image::field::kTitle));

  s.ImagePointer = area_.imageBase();
  image::DecodeStampedValues(area_, s);
  s.ImageStart = 0;
  s.ImageLength = 0;

  ExitCode = s.EditionMode == 7 ? 259 : 0;
  s.Unattended = s.EditionMode == 7;

  if (s.CheckBattery) {
    const auto power = machine_.power().query();
    if (power && power->acLineStatus == platform::PowerStatus::kAcOffline &&
        (power->batteryFlag == platform::PowerStatus::kBatteryLow ||
         power->batteryFlag == platform::PowerStatus::kBatteryCritical)) {
      // The battery text exists in Traditional Chinese and English only.
      StartupBox(s.LanguageCode == 1 ? "電池電量不足，請使用 AC 電源 !"
                                     : "The electric consumption of the battery is insufficient, "
                                       "please use AC power !",
                 {}, ui::BoxType::Warning, ui::BoxButtons::Ok);
      End();
      return;
    }
  }

  ApplyLanguage();
  if (!ReadCommandLine()) {
    End();
    return;
  }

  if (s.SilentSwitch) {
    s.AutoStart = true;
    s.ExitWhenDone = true;
    s.ReportSuccess = false;
  }

  if (s.ImageCount == 0) {
    if (!s.SilentSwitch) {
      StartupBox(ByLanguage(s.LanguageCode, "No F/W in executable !", "執行檔並無韌體檔案存在 !",
                            "EXE FILEにファムウェアが見つかりません。"),
                 {}, ui::BoxType::Error, ui::BoxButtons::Ok);
    }
    End();
    return;
  }

  // A block whose images reach past the image area, or whose transfer size cannot be used, is
  // refused before anything reads an image.
  if (const auto problem = image::ValidateStampedArea(area_, s)) {
    std::cerr << "zelkor: " << problem->detail << '\n';
    if (!s.SilentSwitch) {
      StartupBox(image::StampProblemText(s.LanguageCode), {}, ui::BoxType::Error,
                 ui::BoxButtons::Ok);
    }
    End();
    return;
  }

  lblMsg.setCaption("");
  lblPercent.setCaption("0 %");
  pbar.setPosition(0);
  updateSucceeded = false;
}

void TZelkorMain::ApplyLanguage() {
  const std::int32_t language = settings_.LanguageCode;
  Label1.setCaption(
      std::string(ByLanguage(language, "Please select target drive", "請選擇您要更新的光碟機",
                             "対象ドライブを選択して下さい。")));
  lblUpdateMsg.setCaption(
      std::string(ByLanguage(language, "it will be updated from", "光碟機韌體將被更新 , 從",
                             "ファームウェアをアップデートします。")));
  lblTo.setCaption(std::string(ByLanguage(language, "To", "到", "->")));
  lblMsg.setCaption(std::string(ByLanguage(language, "Message", "狀態訊息", "メッセージ")));
  const bool startEdition = settings_.EditionMode == 3 || settings_.EditionMode == 5;
  cmdUpdate.setCaption(
      std::string(ByLanguage(language, startEdition ? "Start" : "Update", "更新", "アップデート")));
  cmdClose.setCaption(std::string(ByLanguage(language, "Close", "關閉", "クローズ")));
  if (language == 2) {
    for (ui::Control* control : std::initializer_list<ui::Control*>{
             &Label1, &lblUpdateMsg, &lblTo, &lblMsg, &cmdUpdate, &cmdClose}) {
      control->editFont([](ui::Font& f) {
        f.name = "MS Gothic";
        f.charset = ui::kShiftJisCharset;
      });
    }
    for (ui::Control* control :
         std::initializer_list<ui::Control*>{&lblMsg, &cmdUpdate, &cmdClose}) {
      control->editFont([](ui::Font& f) { f.style = {}; });
    }
    cmdUpdate.editFont([](ui::Font& f) { f.setSize(8); });
    cmdClose.editFont([](ui::Font& f) { f.setSize(8); });
  }
}

bool TZelkorMain::ReadCommandLine() {
  // The wizard's re-check arguments are the wizard's business.
  if (arguments_.size() == 3 && arguments_[0] == "/OVCHECK") return true;
  for (const std::string& argument : arguments_) {
    if (argument == "/S" || argument == "/s") {
      settings_.SilentSwitch = true;
      continue;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(argument, error)) {
      std::cerr << "zelkor: \"" << argument << "\" names no existing file\n";
      return false;
    }
    if (!image::LoadImageFile(argument, area_, settings_, &std::cerr)) return false;
  }
  return true;
}

void TZelkorMain::FormShow() {
  // The revision labels follow the message, whatever length the language gave it.
  lblOldFW.setLeft(lblUpdateMsg.left() + lblUpdateMsg.width() + 10);
  lblTo.setLeft(lblOldFW.left() + lblOldFW.width() + 10);
  lblNewFW.setLeft(lblTo.left() + lblTo.width() + 10);
  for (ui::Label* label : {&lblOldFW, &lblTo, &lblNewFW}) {
    label->setTop(lblUpdateMsg.top() + lblUpdateMsg.height() / 2 - label->height() / 2);
  }
}

void TZelkorMain::tmrCloseMsgTimer() {
  tmrCloseMsg.setEnabled(false);
  App().closeWindowTitled(AutoCloseTitle);
}

}  // namespace zelkor::app
