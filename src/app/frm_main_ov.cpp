/*
 * A six-page wizard window that mirrors the main window's drive list, revision labels, Update
 * button and progress bar and drives an update through them. kPages sets each page's message,
 * visible controls and buttons, and ShowPage applies one of them. The EnterPage methods then copy
 * state from the main window or call its handlers. A normal run goes welcome, drive choice, update
 * in progress (polled by tmrT1), then restart, and page 4 records a re-check command to run after
 * the restart. Started with the re-check switch, the wizard goes straight to page 5, compares the
 * drive's revision with the expected one and shows the verdict on page 6.
 */
#include "app/frm_main_ov.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "app/own_program_path.h"
#include "app/run_once_entry.h"
#include "app/zelkor_main.h"
#include "sys/os_info.h"
#include "ui/application.h"

namespace zelkor::app {

namespace {

// Every dialog, exception report and program end below goes through the current application
// object, which is dereferenced without a check.
ui::Application& App() {
  return *ui::Application::current();
}

// The least left edge of the new-revision label. RefreshDrive moves it further right when the "to
// version" line ends later: a line ending at 290 gives max(270, 294) = 294.
constexpr int kNewRevisionLeft = 270;
constexpr int kRevisionGap = 4;

constexpr const char* kVersionBanner = "v2.1.2d Aug 18 2004";

constexpr const char* kWelcomeText =
    "Welcome to the Ostrevan firmware update program.\n\nThis program will update the firmware "
    "for the\nOstrevan drive you select.\n\nIt is strongly recommended that you close all files "
    "and exit any\nWindows applications before you continue with this update.\nAt the end of the "
    "update you will be required to restart your\ncomputer; any files left open may result in "
    "lose of data.\nRemove any disc from the drive that you will be updating.";
constexpr const char* kSelectText =
    "Select the supported Ostrevan drive to be updated.\n    \n    \n    \n    \nThe firmware of "
    "the selected drive will be changed from\nversion             to version";
constexpr const char* kWaitingText =
    "Waiting for the update operation to complete.\n    \nWARNING: DO not turn off the computer "
    "while the firmware\nis being updated. However,if the progress indicator stops for\nmore "
    "than a minute you will need to restart your computer.\nThe firmware update program will "
    "then continue\nautomatically after the restart.";
constexpr const char* kCompleteText =
    "Firmware update complete.\n    \nRemove all flopies, click the Shut Down button, and then\n"
    "your computer will be restarted. The external unit needs\nto be turned off and then back on "
    "again (power cycled) for\nthe firmware update to take effect.";
constexpr const char* kVerifyingText = "Verifying Firmware update.";
constexpr const char* kSuccessText = "The firmware update was successful.";
constexpr const char* kFailureText =
    "Firmware update failed.\n    \nThe firmware update program could not verify that\nthe "
    "selected drive has been properly updated.";
constexpr const char* kCancelQuestion = "Cancel the Firmware update ?";
constexpr const char* kRestartRefused =
    "The application was unable to reboot the computer. Please reboot your computer manually.";

// How a button looks on a page; a null caption keeps the one it has.
struct ButtonLook {
  bool visible;
  bool enabled;
  const char* caption;
};

// Where the message label sits and what it says, whether the version label, the drive controls
// (both revision labels and the list) and the progress bar show, and the three buttons' looks.
struct PageLook {
  int messageLeft;
  int messageTop;
  const char* text;  // null: set when the page is entered
  bool version;
  bool drive;
  bool bar;
  ButtonLook back;
  ButtonLook next;
  ButtonLook cancel;
};

// Pages 1 to 6. Page 2's Next follows the main window's Update button when it is entered.
const PageLook kPages[] = {
    {146,
     55,
     kWelcomeText,
     true,
     false,
     false,
     {true, false, "<&Back"},
     {true, true, "&Next>"},
     {true, true, "Cancel"}},
    {146,
     30,
     kSelectText,
     false,
     true,
     false,
     {true, true, "<&Back"},
     {true, true, "&Next>"},
     {true, true, "Cancel"}},
    {146,
     55,
     kWaitingText,
     false,
     false,
     true,
     {false, false, nullptr},
     {false, false, nullptr},
     {false, false, nullptr}},
    {146,
     55,
     kCompleteText,
     false,
     false,
     true,
     {false, false, nullptr},
     {false, false, nullptr},
     {true, true, "&Shut Down"}},
    {195,
     30,
     kVerifyingText,
     false,
     false,
     false,
     {true, false, nullptr},
     {true, false, nullptr},
     {true, false, "Cancel"}},
    {195,
     30,
     nullptr,
     false,
     false,
     false,
     {true, true, "<&Back"},
     {true, true, "&Finished"},
     {true, false, "Cancel"}},
};

// Visibility is set before the enabled state. A null caption leaves the button's text alone, so
// pages 3 to 5 keep whatever earlier pages set.
void Apply(ui::Button& button, const ButtonLook& look) {
  button.setVisible(look.visible);
  button.setEnabled(look.enabled);
  if (look.caption) button.setCaption(look.caption);
}

// A list position as a decimal number, as the re-check command line carries it; anything else
// fails as the number conversion of the form library does.
std::int32_t DecimalArgument(const std::string& text) {
  std::int32_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars takes no plus sign, so one leading '+' is skipped by hand: "+12" gives 12. A minus
  // stays, so "-3" parses to -3 and is left for the caller to range-check.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // Empty text, a lone "+", overflow and trailing characters such as "12x" all throw.
  if (text.empty() || error != std::errc() || end != last) {
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  }
  return value;
}

// Only spaces are stripped: "  1.05 " gives "1.05", and text made only of spaces gives an empty
// string.
std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// LayOut runs before any handler is attached. Closing frees the form, and the onDestroy handler
// then ends the program.
TMainOV::TMainOV(TZelkorMain& main) : ui::Form("TMainOV", &main), main_(main) {
  LayOut();
  onCreate = [this](ui::Object&) { FormCreate(); };
  onClose = [](ui::Object&, ui::CloseAction& action) { action = ui::CloseAction::Free; };
  // The wizard is the program's only window: when it goes, the program ends.
  onDestroy = [](ui::Object&) { App().terminate(); };
  btnBack.onClick = [this](ui::Object&) { btnBackClick(); };
  btnNext.onClick = [this](ui::Object&) { btnNextClick(); };
  btnCancel.onClick = [this](ui::Object&) { btnCancelClick(); };
  cboDrives.onChange = [this](ui::Object&) { cboDrivesChange(); };
  tmrT1.onTimer = [this](ui::Object&) { tmrT1Timer(); };
}

void TMainOV::LayOut() {
  setClientSize(444, 277);
  setBorderStyle(ui::BorderStyle::Single);
  setBorderIcons(ui::BorderIcons::none());
  setPosition(ui::FormPosition::ScreenCenter);
  // The pages were drawn for the bitmap face "MS Sans Serif" asked for at 12 pixels, which the
  // system draws with the face's 8-point bitmap: 11 pixels, the size the texts fit at.
  ui::Font font = ui::Font::pixels("MS Sans Serif", 11);
  font.charset = ui::kChineseBig5Charset;
  setFont(font);

  panLogo.setBounds(8, 10, 113, 257);
  panLogo.setColor(ui::clWhite);
  panLogo.setSingleBorder(true);
  panLogo.setBevelOuter(ui::BevelCut::None);
  int top = 0;
  // The three logos stack down the panel at tops 0, 94 and 188.
  for (ui::Image* logo : {&imgLogo1, &imgLogo2, &imgLogo3}) {
    logo->setParent(&panLogo);
    logo->setBounds(0, top, 112, 94);
    top += 94;
  }
  lblMessage.setShowAccelChar(false);
  lblMessage.setWordWrap(true);
  lblVersion.setLeft(330);
  lblVersion.setTop(10);
  lblVersion.setShowAccelChar(false);
  // A fixed-pitch font keeps the padded columns of the drive lines aligned under each other.
  cboDrives.setBounds(146, 49, 290, 21);
  cboDrives.setStyle(ui::ComboStyle::DropDownList);
  cboDrives.setFont(ui::Font::pixels("Courier New", 12));
  for (ui::Label* revision : {&lblOldFW, &lblNewFW}) {
    revision->setShowAccelChar(false);
    revision->editFont([](ui::Font& f) { f.color = ui::clHotLight; });
  }
  lblOldFW.setLeft(185);
  lblOldFW.setTop(103);
  lblNewFW.setLeft(kNewRevisionLeft);
  lblNewFW.setTop(103);
  // Both result images share one spot. EnterPage6 shows at most one of them.
  for (ui::Image* result : {&imgRedx, &imgCheck}) {
    result->setBounds(144, 32, 32, 32);
    result->setVisible(false);
  }
  memShowMsg.setBounds(146, 128, 290, 113);
  memShowMsg.setReadOnly(true);
  memShowMsg.setScrollBars(ui::ScrollBars::Vertical);
  memShowMsg.setColor(ui::clSilver);
  pbar.setBounds(146, 220, 290, 13);
  pbar.setRange(0, 100);
  btnBack.setBounds(193, 247, 75, 20);
  btnNext.setBounds(268, 247, 75, 20);
  btnCancel.setBounds(360, 247, 75, 20);
}

// The re-check branch needs exactly three arguments with the switch first. The second is the list
// position and the third the expected revision. Any other argument list starts the normal wizard.
void TMainOV::FormCreate() {
  setCaption(main_.caption());
  const std::vector<std::string>& arguments = main_.arguments();
  if (arguments.size() == 3 && arguments[0] == kRecheckSwitch) {
    try {
      RecheckItem = DecimalArgument(arguments[1]);
    } catch (...) {
      // A bad position is reported, then the run ends as a failure through the main window's close
      // handler. No page is shown.
      App().handleException(std::current_exception());
      // A wizard that never reached a page has no button that does anything: the run ends,
      // as a failed one.
      main_.ExitCode = kExitFailed;
      main_.cmdCloseClick();
      return;
    }
    ExpectedRevision = TrimBlanks(arguments[2]);
    EnterPage5();
    return;
  }
  Page = 0;
  EnterPage1();
}

void TMainOV::ShowPage(std::uint8_t page) {
  Page = page;
  // page must be 1 to 6. kPages holds six entries, and page 1 reads entry 0.
  const PageLook& look = kPages[page - 1];
  // A line longer than the room left to the window's edge goes on in the next line rather than
  // past the edge.
  lblMessage.setBounds(look.messageLeft, look.messageTop, clientWidth() - look.messageLeft,
                       lblMessage.height());
  // Page 6 has no text of its own: EnterPage6 sets it after ShowPage.
  if (look.text) lblMessage.setCaption(look.text);
  lblVersion.setVisible(look.version);
  if (look.version) lblVersion.setCaption(kVersionBanner);
  for (ui::Control* drive : std::initializer_list<ui::Control*>{&lblOldFW, &lblNewFW, &cboDrives})
    drive->setVisible(look.drive);
  pbar.setVisible(look.bar);
  Apply(btnBack, look.back);
  Apply(btnNext, look.next);
  Apply(btnCancel, look.cancel);
  // Result images and the memo are hidden on every page change. Only EnterPage6 shows them again.
  imgRedx.setVisible(false);
  imgCheck.setVisible(false);
  memShowMsg.setVisible(false);
}

void TMainOV::EnterPage1() {
  ShowPage(1);
}

void TMainOV::EnterPage2() {
  ShowPage(2);
  // The wizard list is a copy of the main window's items and selection. RefreshDrive then copies
  // the labels and the Update button's state.
  cboDrives.setItems(main_.cboDrives.items());
  cboDrives.setItemIndex(main_.cboDrives.itemIndex());
  RefreshDrive();
}

void TMainOV::RefreshDrive() {
  // The revisions stand on the text's seventh line, in the gaps left for them.
  const int revisionTop = lblMessage.top() + (lblMessage.height() / 7) * 6;
  lblOldFW.setTop(revisionTop);
  lblNewFW.setTop(revisionTop);
  // The new revision follows the closing "to version" with at least a blank's room, whatever
  // width the drawing font gives that line.
  const std::string& text = lblMessage.caption();
  // With no newline, rfind gives npos, and npos + 1 wraps to 0, so the whole caption is measured.
  const std::string lastLine = text.substr(text.rfind('\n') + 1);
  const int lineEnd = lblMessage.left() + measureText(lblMessage.font(), lastLine).width;
  lblNewFW.setLeft(std::max(kNewRevisionLeft, lineEnd + kRevisionGap));
  lblOldFW.setCaption(main_.lblOldFW.caption());
  lblNewFW.setCaption(main_.lblNewFW.caption());
  // Next is usable only when the main window's Update button is, which its cboDrivesChange decides
  // for the chosen drive.
  btnNext.setEnabled(main_.cmdUpdate.enabled());
}

void TMainOV::EnterPage3() {
  ShowPage(3);
  // Page 3 hides all buttons before the main window's update starts. From then on the timer
  // mirrors its progress bar.
  main_.cmdUpdateClick();
  setCursor(ui::Cursor::HourGlass);
  pbar.setCursor(ui::Cursor::HourGlass);
  pbar.setMin(main_.pbar.min());
  pbar.setMax(main_.pbar.max());
  pbar.setStep(main_.pbar.step());
  tmrT1.setEnabled(true);
}

void TMainOV::EnterPage4() {
  ShowPage(4);
  // The command carries the main list's position and the new revision. Stored as a run-once entry,
  // it brings the program back into the re-check branch of FormCreate after the restart.
  const std::string command =
      RecheckCommand(OwnProgramPath(), main_.cboDrives.itemIndex(), lblNewFW.caption());
  WriteRunOnceEntry(main_.machine().store(), command);
  setCursor(ui::Cursor::Default);
  pbar.setCursor(ui::Cursor::Default);
}

void TMainOV::EnterPage5() {
  ShowPage(5);
  // 2 means the position names no list line. Page 6 then shows the failure text without the memo;
  // 1 is a match and 0 a mismatch.
  int result = 2;
  // A negative position names no line of the list either.
  if (RecheckItem >= 0 && RecheckItem < main_.cboDrives.itemCount()) {
    main_.cboDrives.setItemIndex(RecheckItem);
    // Selecting in the main window re-reads the drive, so lblOldFW holds the revision it now
    // reports. That revision must equal the space-trimmed expected one exactly.
    main_.cboDrivesChange();
    result = main_.lblOldFW.caption() == ExpectedRevision ? 1 : 0;
  }
  EnterPage6(result);
}

void TMainOV::EnterPage6(int result) {
  ShowPage(6);
  if (result == 1) {
    imgCheck.setVisible(true);
    imgRedx.setVisible(false);
    lblMessage.setCaption(kSuccessText);
    memShowMsg.setVisible(false);
    return;
  }
  imgRedx.setVisible(true);
  imgCheck.setVisible(false);
  lblMessage.setCaption(kFailureText);
  memShowMsg.clear();
  memShowMsg.addLine("The firmware version reported by the drive " + main_.lblOldFW.caption() +
                     " does");
  memShowMsg.addLine("not match the expected version(" + ExpectedRevision + ").");
  // The memo explains only a real mismatch, result 0.
  memShowMsg.setVisible(result == 0);
}

void TMainOV::cboDrivesChange() {
  // The main window is updated first and recomputes its labels, then RefreshDrive copies them back
  // here.
  main_.cboDrives.setItemIndex(cboDrives.itemIndex());
  main_.cboDrivesChange();
  RefreshDrive();
}

void TMainOV::tmrT1Timer() {
  pbar.setPosition(main_.pbar.position());
  // updateSucceeded is set on the main window. The timer is the only place that moves page 3 on.
  if (main_.updateSucceeded) EnterPage4();
}

bool TMainOV::Confirm(const std::string& text) {
  return App().messageDlg(text, ui::BoxType::Question, ui::BoxButtons::YesNo) ==
         ui::ModalResult::Yes;
}

// Pages 3 to 5 ignore Next. On page 6 the Finished button ends the run through the main window's
// close handler.
void TMainOV::btnNextClick() {
  switch (Page) {
    case 1:
      EnterPage2();
      break;
    case 2:
      if (Confirm("The firmware of the selected drive will now be updated to version " +
                  lblNewFW.caption() + ".\n\nContinue with the update ?")) {
        EnterPage3();
      }
      break;
    case 6:
      main_.cmdCloseClick();
      break;
    default:
      break;
  }
}

// From page 6, Back returns to the drive page, so another drive can be chosen.
void TMainOV::btnBackClick() {
  switch (Page) {
    case 2:
      EnterPage1();
      break;
    case 3:
    case 6:
      EnterPage2();
      break;
    default:
      break;
  }
}

void TMainOV::btnCancelClick() {
  switch (Page) {
    case 1:
    case 2:
    case 3:
      if (Confirm(kCancelQuestion)) main_.cmdCloseClick();
      break;
    case 4:
      // A return of 0 means the restart was refused. The wizard warns and stays on page 4, so the
      // user can try again.
      if (sys::OSInfo(main_.machine().systemFacts()).RestartComputer() == 0) {
        App().messageDlg(kRestartRefused, ui::BoxType::Warning, ui::BoxButtons::Ok);
        break;
      }
      // The system ends every program as it restarts; where the restart only begins later (or
      // is merely recorded), the wizard leaves by itself rather than wait on a page with no way
      // on.
      main_.cmdCloseClick();
      break;
    default:
      break;
  }
}

}  // namespace zelkor::app
