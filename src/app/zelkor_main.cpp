/*
 * Builds the update program's main window and runs its start-up checks in a fixed order, stopping
 * at the first that fails: battery, command line, instance lock, image count, stamped-area
 * validation, engine creation, access rights, matching drives, then the user notice. Exactly one
 * engine pointer is set (kernel driver, port driver or ATAPI scan device), and later steps branch
 * on which one is non-null. Every ending goes through End or ApplicationTerminate, with ExitCode
 * set along the way. The file-level window pointer lets worker callbacks find the live window.
 */
#include "app/zelkor_main.h"

#include <filesystem>
#include <iostream>

#include "app/frm_main_ov.h"
#include "app/texts.h"
#include "atapi/match_inputs_from_image.h"
#include "dialogs/frm_invalid_user.h"
#include "dialogs/frm_no_proper_drive.h"
#include "dialogs/frm_short_msg.h"
#include "image/image_file.h"
#include "image/image_location.h"
#include "ui/application.h"

namespace zelkor::app {

namespace {

// Set by the constructor and cleared by the destructor only while it still points at that window,
// so the most recently constructed window is the one callbacks reach.
TZelkorMain* mainWindow = nullptr;

ui::Application& App() {
  return *ui::Application::current();
}

}  // namespace

// Returns null before any window is constructed and after the current one is destroyed; callers
// must check for that.
TZelkorMain* MainWindow() {
  return mainWindow;
}

// StartUp runs inside the constructor, after LayOut and after every handler is wired. It may
// already terminate the application or start the update (silent runs) before the constructor
// returns.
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
  onPaint = [this](ui::Object&) { FormPaint(); };
  tmr.onTimer = [this](ui::Object&) { tmrTimer(); };
  tmrCloseMsg.onTimer = [this](ui::Object&) { tmrCloseMsgTimer(); };
  cboDrives.onChange = [this](ui::Object&) { cboDrivesChange(); };
  cmdUpdate.onClick = [this](ui::Object&) { cmdUpdateClick(); };
  cmdClose.onClick = [this](ui::Object&) { cmdCloseClick(); };
  StartUp();
}

// Device objects are released before the claims, the inhibitor and the drivers that own the
// drives.
TZelkorMain::~TZelkorMain() {
  // Workers still running hold the device objects and image copies; the application waits for
  // them before the window goes.
  for (auto& device : driveDevices) device.reset();
  scanDevice.reset();
  // The drives get their polling back and are free for other programs.
  for (auto& claim : claims_) claim.reset();
  inhibitor_.reset();
  // Gives the drives it took away back to the system.
  serialDriver.reset();
  mtkDriver.reset();
  if (mainWindow == this) mainWindow = nullptr;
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
  // The status, the revisions and the percentage show their texts as set: "Disc & Tray".
  for (ui::Label* shown : {&lblMsg, &lblOldFW, &lblNewFW, &lblPercent})
    shown->setShowAccelChar(false);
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

// The single path to ending the application; it changes no exit code itself.
void TZelkorMain::ApplicationTerminate() {
  App().terminate();
}

// The Close button ends the run without touching ExitCode.
void TZelkorMain::cmdCloseClick() {
  ApplicationTerminate();
}

// Only attended runs get kExitFailed. An unattended run keeps whatever code it already has; for
// edition 7 that is kExitNotCompleted, set in StartUp.
void TZelkorMain::End(bool failure) {
  if (failure && !settings_.Unattended) ExitCode = kExitFailed;
  ApplicationTerminate();
}

// Only one title is kept, so a later call replaces an earlier one. The timer fires once, because
// tmrCloseMsgTimer disables it before closing the window.
void TZelkorMain::ArmAutoClose(std::string_view title) {
  AutoCloseTitle = std::string(title);
  tmrCloseMsg.setEnabled(true);
}

// An empty title falls back to the standard title for the box type, and that title is also what
// auto-close looks for. An untitled box that is not top-most goes through messageDlg. The pressed
// button's id is returned as an int.
int TZelkorMain::Box(std::string_view text, std::string_view title, ui::BoxType type,
                     ui::BoxButtons buttons, bool topMost) {
  if (settings_.Unattended) ArmAutoClose(title.empty() ? ui::standardTitle(type) : title);
  if (title.empty() && !topMost) return static_cast<int>(App().messageDlg(text, type, buttons));
  return App().messageBox(text, title.empty() ? ui::standardTitle(type) : title, type, buttons,
                          topMost);
}

// The plain text is kept in statusText_, so HoldEndRequest can show it again with the end notice
// added. An empty text then shows the notice alone.
void TZelkorMain::SetStatus(const std::string& text) {
  statusText_ = text;
  if (!endHeld_) {
    lblMsg.setCaption(text);
    return;
  }
  // Whatever step the flash reports, the user keeps seeing why the program has not ended yet.
  const std::string notice = text::kEndAfterFlash(settings_.LanguageCode);
  lblMsg.setCaption(text.empty() ? notice : text + "  " + notice);
}

// Returns false when no worker runs, so the caller may end at once. Otherwise it returns true: the
// first request sets the flag, logs and refreshes the status, and repeated requests change
// nothing.
bool TZelkorMain::HoldEndRequest(int signal) {
  if (runningWorkers == 0) return false;
  if (!endHeld_) {
    endHeld_ = true;
    std::cerr << "zelkor: asked to end (signal " << signal
              << ") while a drive is being flashed; the program ends when the flash is finished\n";
    SetStatus(statusText_);
  }
  return true;
}

// Only Busy refuses the start. Unavailable is logged and the run goes on without a lock. A held
// lock stays in instanceLock_ for the window's life.
bool TZelkorMain::TakeInstanceLock() {
  platform::InstanceLockResult result = machine_.instanceLock().take();
  switch (result.state) {
    case platform::InstanceLockState::Held:
      instanceLock_ = std::move(result.lock);
      return true;
    case platform::InstanceLockState::Busy:
      std::cerr << "zelkor: another firmware update program is running on this machine (it holds "
                << result.file.string() << ")\n";
      return false;
    case platform::InstanceLockState::Unavailable:
      break;
  }
  std::cerr << "zelkor: no other update program can be kept from running meanwhile: "
            << result.problem << '\n';
  return true;
}

void TZelkorMain::StartUp() {
  image::OptionSettings& s = settings_;
  image::PrepareConstraintTables(area_, s);
  setCaption(area_.text(image::field::kTitle));

  s.ImagePointer = area_.imageBase();
  image::DecodeStampedValues(area_, s);
  s.ImageStart = 0;
  s.ImageLength = 0;

  // Edition 7 runs unattended and starts with kExitNotCompleted. End leaves that code alone in
  // unattended runs, so only a success report (which sets 0) replaces it.
  ExitCode = s.EditionMode == 7 ? kExitNotCompleted : 0;
  s.Unattended = s.EditionMode == 7;

  // This check runs before ReadCommandLine, so a /S argument cannot yet hide this box; only a
  // silent setting already decoded from the stamped values would.
  if (s.CheckBattery) {
    const auto power = machine_.power().query();
    if (power && power->acLineStatus == platform::PowerStatus::kAcOffline &&
        (power->batteryFlag == platform::PowerStatus::kBatteryLow ||
         power->batteryFlag == platform::PowerStatus::kBatteryCritical)) {
      // The battery text exists in Traditional Chinese and English only.
      Box(s.LanguageCode == 1 ? text::kBatteryChinese : text::kBatteryEnglish, {},
          ui::BoxType::Warning, ui::BoxButtons::Ok);
      End(true);
      return;
    }
  }

  ApplyLanguage();
  if (!ReadCommandLine()) {
    End(true);
    return;
  }

  // Must follow ReadCommandLine, which is where /S is seen.
  if (s.SilentSwitch) {
    s.AutoStart = true;
    s.ExitWhenDone = true;
    s.ReportSuccess = false;
  }

  // Before anything reaches a drive: two programs flashing at once could meet on one drive.
  if (!TakeInstanceLock()) {
    if (!s.SilentSwitch) {
      Box(text::kAnotherInstance(s.LanguageCode), {}, ui::BoxType::Error, ui::BoxButtons::Ok);
    }
    End(true);
    return;
  }

  // Checked after the command line, since file arguments may have loaded images into the area.
  if (s.ImageCount == 0) {
    if (!s.SilentSwitch) {
      Box(text::kNoFirmware(s.LanguageCode), {}, ui::BoxType::Error, ui::BoxButtons::Ok);
    }
    End(true);
    return;
  }

  // A block whose images reach past the image area, or whose transfer size cannot be used, is
  // refused before anything reads an image.
  if (const auto problem = image::ValidateStampedArea(area_, s)) {
    std::cerr << "zelkor: " << problem->detail << '\n';
    if (!s.SilentSwitch) {
      Box(image::StampProblemText(s.LanguageCode), {}, ui::BoxType::Error, ui::BoxButtons::Ok);
    }
    End(true);
    return;
  }

  lblMsg.setCaption("");
  lblPercent.setCaption("0 %");
  pbar.setPosition(0);
  updateSucceeded = false;

  if (!CreateEngine()) {
    if (!s.SilentSwitch) {
      Box(text::kDeviceFailed(s.LanguageCode), text::kErrorCaption(s.LanguageCode),
          ui::BoxType::Error, ui::BoxButtons::Ok);
    }
    End(true);
    return;
  }

  if (!CheckRights()) {
    End(true);
    return;
  }

  RebuildDriveList();
  cboDrivesChange();

  // Counts only drives that are both present and matched. Editions 1 and 8 show a dialog, the
  // listed editions show a text box, and any other edition ends silently, still as a failure.
  int eligible = 0;
  for (int i = 0; i < EngineDriveCount(); ++i) {
    const atapi::DriveRecord* record = EngineDriveAt(i);
    if (record && record->present && record->matched) ++eligible;
  }
  if (eligible == 0) {
    const std::int32_t edition = s.EditionMode;
    if (edition == 1 || edition == 8) {
      auto dialog = ui::makeForm<dialogs::TNoProperDrive>(this);
      dialog->ApplyLanguage(s.LanguageCode);
      dialog->showModal();
    } else if (edition == 0 || edition == 2 || edition == 3 || edition == 5 || edition == 7) {
      const std::string report =
          NoMatchedDriveText(s.LanguageCode, area_.text(image::field::kModelName), DrivesText);
      if (!s.SilentSwitch) Box(report, {}, ui::BoxType::Error, ui::BoxButtons::Ok);
    }
    End(true);
    return;
  }

  // Declining ends with End(false), so ExitCode stays 0, or kExitNotCompleted for edition 7.
  if (!ConfirmNotice()) {
    End(false);
    return;
  }

  // Without the close command the window can only be left through its own buttons.
  systemMenu().removeAt(5);
  // The first removal shifts the next entry into position 5, so this second call takes out that
  // entry.
  systemMenu().removeAt(5);

  for (auto& buffer : imageBuffers) buffer.clear();

  // A silent run never shows the window and starts the update here.
  if (s.SilentSwitch) {
    App().setShowMainForm(false);
    cmdUpdateClick();
  }
}

// Precedence is kernel driver, then port driver, then ATAPI. Only the ATAPI path reads
// ConstraintLongForm and TransferBlockSize.
bool TZelkorMain::CreateEngine() {
  if (settings_.UseKernelDriver) return CreateKernelEngine();
  if (settings_.UsePortDriver) return CreatePortEngine();
  const atapi::DeviceServices services =
      atapi::DeviceServices::Of(machine_, [](const std::string& text, const std::string& caption) {
        App().messageBox(text, caption, ui::BoxType::Error, ui::BoxButtons::Ok);
      });
  scanDevice = settings_.ConstraintLongForm ? std::make_unique<atapi::AtapiDevice>(services, 1)
                                            : std::make_unique<atapi::AtapiDevice>(services);
  scanDevice->SetBlockSize(settings_.TransferBlockSize);
  return true;
}

// Always returns true. An unreachable port shows up only as an empty drive list, which start-up
// then reports as no fitting drive. processMessages lets the wait form paint before the scan
// blocks.
bool TZelkorMain::CreatePortEngine() {
  auto wait = ui::makeForm<dialogs::TShortMsg>(this);
  wait->show();
  wait->repaint();
  App().processMessages();
  serialDriver = std::make_unique<portio::TSerialDriver>(machine_);
  if (serialDriver->CreatePortHelpers() && serialDriver->PortReady()) {
    serialDriver->ScanDrives(true);
  } else {
    // The list stays empty and start-up reports that no drive fits; say why here.
    std::cerr << "zelkor: the IDE ports cannot be reached (the port I/O library is not ready"
                 "; on Linux port access needs root), so no drive can be found on them\n";
  }
  wait->close();
  return true;
}

// Also always returns true; a driver that cannot be opened leaves lastOsError for CheckRights to
// judge.
bool TZelkorMain::CreateKernelEngine() {
  mtkDriver = std::make_unique<kdriver::MtkDriver>(machine_);
  mtkDriver->InstallKernelDriver();
  if (!mtkDriver->DriverOpen()) {
    // No drive can be listed; the rights check reports a refused access, the list stays empty
    // otherwise. Say why here.
    std::cerr << "zelkor: the controller maker's kernel driver could not be opened (system error "
              << mtkDriver->lastOsError
              << "); no such driver exists on Linux: this engine runs only on the simulated "
                 "machine\n";
  }
  return true;
}

// Status 5 counts as refused access. On NT a non-administrator is refused whatever the engine
// reported, and the port engine contributes 0. Example: lastOsError 5 is refused; lastOsError 2
// for an administrator passes. Silent runs fail without any dialog.
bool TZelkorMain::CheckRights() {
  const image::OptionSettings& s = settings_;
  std::uint32_t status = mtkDriver    ? mtkDriver->lastOsError
                         : scanDevice ? scanDevice->LastOsError()
                                      : 0;
  if (osInfo_.IsNT() && !osInfo_.IsAdministrator()) status = 5;
  if (status != 5) return true;
  if (s.SilentSwitch) return false;
  if (s.Unattended) ArmAutoClose(text::kAccessDeniedTitle(s.LanguageCode));
  if (s.EditionMode == 1 || s.EditionMode == 8 || s.LanguageCode == 2) {
    auto dialog = ui::makeForm<dialogs::TInvalidUser>(this);
    dialog->ApplyLanguage(s.LanguageCode);
    dialog->showModal();
  } else {
    App().messageBox(s.LanguageCode == 1 ? text::kAccessDeniedChinese : text::kAccessDeniedEnglish,
                     text::kErrorCaption(s.LanguageCode), ui::BoxType::Error, ui::BoxButtons::Ok);
  }
  return false;
}

// Editions 0, 2, 3, 5 and 7 ask Yes/No only for notice levels 1 and 2. Edition 1 asks OK/Cancel
// for any non-zero level. Every other edition proceeds without asking.
bool TZelkorMain::ConfirmNotice() {
  const image::OptionSettings& s = settings_;
  const std::string model = area_.text(image::field::kModelName);
  switch (s.EditionMode) {
    case 0:
    case 2:
    case 3:
    case 5:
    case 7:
      if (s.NoticeLevel != 1 && s.NoticeLevel != 2) return true;
      return Box(NoticeText(s.LanguageCode, model, s.NoticeLevel), {}, ui::BoxType::Warning,
                 ui::BoxButtons::YesNo) == ui::kIdYes;
    case 1:
      if (s.NoticeLevel == 0) return true;
      return Box(ChecklistText(s.LanguageCode), {}, ui::BoxType::Warning,
                 ui::BoxButtons::OkCancel) == ui::kIdOk;
    default:
      return true;
  }
}

void TZelkorMain::ApplyLanguage() {
  const std::int32_t language = settings_.LanguageCode;
  Label1.setCaption(text::kSelectDrive(language));
  lblUpdateMsg.setCaption(text::kWillBeUpdated(language));
  lblTo.setCaption(text::kTo(language));
  lblMsg.setCaption(text::kMessage(language));
  const bool startEdition = settings_.EditionMode == 3 || settings_.EditionMode == 5;
  // Languages other than 1 and 2 in editions 3 and 5 get the literal "Start".
  cmdUpdate.setCaption(language != 1 && language != 2 && startEdition ? std::string("Start")
                                                                      : text::kUpdate(language));
  cmdClose.setCaption(text::kClose(language));
  // Language 2 switches the listed controls to a Shift-JIS Gothic font, drops the style on three
  // of them and shrinks both buttons to size 8.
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

// Apart from the exact three-argument /OVCHECK form, every argument must be /S or an existing
// regular file. Files load in argument order into the area and settings. The first bad argument
// fails the run, and the error_code overload keeps missing paths from throwing.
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
    // Centres each label on the message's midline; integer halves may shift a label by one pixel.
    label->setTop(lblUpdateMsg.top() + lblUpdateMsg.height() / 2 - label->height() / 2);
  }
  if (settings_.AutoStart) cmdUpdateClick();
}

void TZelkorMain::FormPaint() {
  // Paint events repeat, so wizardShown_ limits this to the first paint, and only in edition 2.
  if (settings_.EditionMode != 2 || wizardShown_) return;
  wizardShown_ = true;
  // The window stays alive, hidden, as the owner of the engines, the list and the update.
  hide();
  TMainOV& wizard = createOwnedForm<TMainOV>(*this);
  // A re-check command line that could not be read has ended the run already.
  if (!App().terminated()) wizard.show();
}

void TZelkorMain::tmrCloseMsgTimer() {
  // Disabled first, so the timer fires only once per ArmAutoClose, 3000 ms after it was armed.
  tmrCloseMsg.setEnabled(false);
  App().closeWindowTitled(AutoCloseTitle);
}

}  // namespace zelkor::app
