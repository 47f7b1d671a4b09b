// Shows one of the program's dialogs or boxes with the native front end and reports what is on
// the screen, for the screenshot test that runs it under a virtual X server: each of its
// windows with the client area's place and size and the form's designed size, and each control
// window with its class and place. Ends with the dialog's result, printed, or after a minute.
#include <windows.h>
#undef MessageBox

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "dialogs/frm_reboot.h"
#include "dialogs/frm_update_cfm.h"
#include "platform/clock.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/decorations.h"
#include "ui/label.h"
#include "ui/memo.h"
#include "ui/progress_bar.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/win32_front_end.h"

namespace {

using namespace zelkor;

// Fixed answers for the reboot dialog: an NT system, not WOW64, full administrator membership, and
// the shutdown privilege enabled.
class QuietSystem final : public platform::SystemFacts {
 public:
  platform::OsFamily family() const override { return platform::OsFamily::WinNT; }
  std::optional<bool> queryWow64() const override { return false; }
  platform::AdministratorsMembership administratorsMembership() const override {
    return {true, true, true, true};
  }
  platform::PrivilegeStep enableShutdownPrivilege() override {
    return platform::PrivilegeStep::Enabled;
  }

 protected:
  bool performRestart() override { return false; }  // the test machine never restarts
};

// One of every kind of control, the bar half full.
class TControls final : public ui::Form {
 public:
  // The name label and the drives box get their bounds first and are then placed into the group
  // box.
  TControls() : ui::Form("TControls") {
    setCaption("Every control");
    setClientSize(360, 250);
    setBorderStyle(ui::BorderStyle::Dialog);
    setFont(ui::Font::pixels("Tahoma", 13));
    group.setBounds(8, 8, 200, 110);
    name.setBounds(12, 24, 180, 16);
    name.setParent(&group);
    drives.setBounds(12, 48, 176, 21);
    drives.setParent(&group);
    drives.setStyle(ui::ComboStyle::DropDownList);
    drives.setItems({"[0] DVDRW 18X18X12X ZA20", "[1] DVDRW 16X ZB10"});
    drives.setItemIndex(0);
    mark.setBounds(216, 8, 32, 32);
    logo.setBounds(240, 8, 112, 94);
    frame.setBounds(8, 124, 344, 4);
    // A 4-pixel-high bevel drawn as a single top line, used as a separator.
    frame.setShape(ui::BevelShape::TopLine);
    bar.setBounds(8, 136, 344, 18);
    bar.setPosition(50);
    notes.setBounds(8, 160, 250, 50);
    notes.setReadOnly(true);
    notes.setLines({"Line one", "Line two"});
    ok.setBounds(192, 218, 75, 25);
    ok.setKind(ui::ButtonKind::Ok);
    cancel.setBounds(276, 218, 75, 25);
    cancel.setKind(ui::ButtonKind::Cancel);
  }
  ui::GroupBox group{*this, "group", "&Drive"};
  ui::Label name{*this, "name", "Drive to update:"};
  ui::ComboBox drives{*this, "cboDrives"};
  ui::Image mark{*this, "mark", "check"};
  ui::Image logo{*this, "logo", "logo2"};
  ui::Bevel frame{*this, "frame"};
  ui::ProgressBar bar{*this, "bar"};
  ui::Memo notes{*this, "notes"};
  ui::Button ok{*this, "cmdOK"};
  ui::Button cancel{*this, "cmdCancel"};
};

// A 512-character buffer with a limit of 511 keeps room for the terminator; longer texts are cut
// off.
std::string textOf(HWND hwnd) {
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 511);
  return ui::win32::narrow(text);
}

// Prints one tab-separated line per control: the class name, the screen rectangle as left, top,
// width and height, visibility as 1 or 0, and the text. EnumChildWindows visits all descendants,
// so controls inside the group box are reported too; returning TRUE continues the enumeration.
BOOL CALLBACK reportControl(HWND hwnd, LPARAM) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 63);
  RECT r;
  GetWindowRect(hwnd, &r);
  std::printf("control\t%s\t%ld %ld %ld %ld\t%d\t%s\n", ui::win32::narrow(cls).c_str(), r.left,
              r.top, r.right - r.left, r.bottom - r.top, IsWindowVisible(hwnd) ? 1 : 0,
              textOf(hwnd).c_str());
  return TRUE;
}

// Hidden top-level windows are skipped. GetClientRect gives a left and top of 0, so right and
// bottom are the client width and height, and ClientToScreen turns the client origin into screen
// coordinates.
BOOL CALLBACK reportWindow(HWND hwnd, LPARAM) {
  if (!IsWindowVisible(hwnd)) return TRUE;
  RECT client;
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  std::printf("window\t%s\t%ld %ld %ld %ld\n", textOf(hwnd).c_str(), origin.x, origin.y,
              client.right, client.bottom);
  EnumChildWindows(hwnd, reportControl, 0);
  return TRUE;
}

// The designed size comes first when a form is given, then every window of this thread, then
// "shown". The flush lets the reader of the pipe have the whole report while the dialog is still
// open.
void report(const ui::Form* designed) {
  if (designed) std::printf("designed\t%d %d\n", designed->clientWidth(), designed->clientHeight());
  EnumThreadWindows(GetCurrentThreadId(), reportWindow, 0);
  std::printf("shown\n");
  std::fflush(stdout);
}

}  // namespace

// argv[1] picks the dialog; an optional language number is read with atoi, so text that is not a
// number gives 0. A missing argument or an unknown name ends with 2.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: form_showcase update-cfm|reboot|box|controls [LANGUAGE]\n";
    return 2;
  }
  const std::string what = argv[1];
  const int language = argc > 2 ? std::atoi(argv[2]) : 0;
  // Never outlives its test.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::printf("timed out\n");
    std::fflush(stdout);
    // ExitProcess ends every thread, including one blocked in a modal loop; exit code 3 sets a
    // timeout apart from 2 for usage errors and 0 for a finished dialog.
    ExitProcess(3);
  }).detach();

  platform::SteadyClock clock;
  std::ostringstream notes;
  ui::Application::Setup setup;
  setup.clock = &clock;
  // On failure open returns null and leaves its reasons in `notes`, which are then printed.
  setup.frontEnd = ui::win32::Win32FrontEnd::open(notes);
  if (!setup.frontEnd) {
    std::cerr << notes.str();
    return 2;
  }
  ui::Application app(std::move(setup));
  // The dialogs are created with this form as their owner; the controls form has none.
  auto& owner = app.createForm<ui::Form>("TZelkorMain");
  owner.setCaption("DVD Writer Firmware Update v1.02");
  QuietSystem system;

  int result = 0;
  if (what == "box") {
    // The posted report runs from the loop that messageBox drives, so it sees the box on screen.
    app.post([] { report(nullptr); });
    result = app.messageBox("The firmware of the selected drive will now be updated.\nContinue?",
                            "Zelkor", ui::BoxType::Question, ui::BoxButtons::YesNo);
  } else if (what == "update-cfm") {
    auto form = ui::makeForm<dialogs::TUpdateCfm>(&owner);
    form->ApplyLanguage(language);
    app.post([&] { report(form.get()); });
    result = static_cast<int>(form->showModal());
  } else if (what == "reboot") {
    // The reboot dialog gets QuietSystem, whose performRestart returns false.
    auto form = ui::makeForm<dialogs::TReboot>(&owner, system);
    form->ApplyLanguage(language);
    app.post([&] { report(form.get()); });
    result = static_cast<int>(form->showModal());
  } else if (what == "controls") {
    auto form = ui::makeForm<TControls>();
    app.post([&] { report(form.get()); });
    result = static_cast<int>(form->showModal());
  } else {
    std::cerr << "form_showcase: nothing called " << what << "\n";
    return 2;
  }
  // Printed only after the dialog has closed.
  std::printf("result\t%d\n", result);
  std::fflush(stdout);
  return 0;
}
