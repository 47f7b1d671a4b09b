// Zelkor as a person sees it on a desktop: the stamped program runs on the simulated machine with
// the desktop front end under a virtual X server; keys are pressed into its windows and each
// state is saved as a screenshot under the build tree (gui-shots/) to be looked at.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tests/gui/virtual_desktop.h"
#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTitle = "Zelkor sample update";
constexpr const char* kDriveLine = " 1-0-0-0 D:DVDRW   18X18X12X        ZA20";

bool IsStatus(const Json& e, const std::string& prefix) {
  return e["event"].string == "status" && e["text"].string.rfind(prefix, 0) == 0;
}

// The drive lines of the main window as the program last showed them.
std::vector<std::string> DriveLines(const std::vector<Json>& transcript) {
  std::vector<std::string> lines;
  for (const Json& e : transcript) {
    if (e["event"].string != "form" || e["form"].string != "TZelkorMain") continue;
    for (const Json& control : e["controls"].array)
      if (control["name"].string == "cboDrives") lines = control["items"].strings();
  }
  return lines;
}

class GuiSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    desktop = VirtualDesktop::start(whyNot);
    if (!desktop) GTEST_SKIP() << whyNot;
  }

  // What every screenshot must show: the main window mapped under its stamped title, a picture
  // that is not blank, and the drive's line drawn in the list (and listed by the program).
  void ExpectMainWindowSeen(const std::filesystem::path& shot, const std::string& window,
                            const DesktopRun& run, bool listVisible = true) {
    // Mapped, or mapped again after the window manager's reparenting under a loaded machine.
    EXPECT_FALSE(desktop->waitForWindow(kTitle, std::chrono::seconds(10)).empty());
    // The window drew itself: its client area is more than one flat colour.
    const WindowPlace w = desktop->place(window);
    EXPECT_GE(DistinctColours(shot, w), 8) << shot << " shows a blank window";
    const auto lines = DriveLines(run.transcript());
    EXPECT_EQ(lines, std::vector<std::string>{kDriveLine});
    if (!listVisible) return;
    // The list's field (8,24, 374 x 21 in the window) holds the line's dark text.
    EXPECT_GT(DarkShare(shot, {w.x + 12, w.y + 27, 300, 15}), 0.04) << shot;
  }

  std::unique_ptr<VirtualDesktop> desktop;
};

class MainWindow : public GuiSmoke, public ::testing::WithParamInterface<int> {};

TEST_P(MainWindow, ShowsTheDriveInItsLanguageAndClosesFromTheKeyboard) {
  const int language = GetParam();
  const std::string name = std::vector<std::string>{"english", "chinese", "japanese"}[language];
  const auto program = StampedZelkor(
      "gui-main-" + name, {"--language", std::to_string(language), "--notice-level", "0"});
  const auto machine = MachineFile("gui-main", Drive("D:\\", "ZA20"));
  DesktopRun run(*desktop, program, machine);
  const std::string window = desktop->waitForWindow(kTitle);
  ASSERT_FALSE(window.empty()) << run.errors();
  const auto shot = desktop->screenshot("main-" + name);
  ExpectMainWindowSeen(shot, window, run);
  if (OnWine()) {
    // Start-up took the close command away: the system menu's Close is greyed, which Wine does
    // not tell the window manager, so the request to close is made and must change nothing.
    desktop->press(window, "alt+F4");
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(desktop->windowShown(kTitle)) << "Alt+F4 closed the window";
    for (const Json& e : run.transcript()) EXPECT_NE(e["event"].string, "exit");
  } else {
    // Start-up took the close command away: the window tells the window manager it has no
    // close button (Motif hints: flags, then functions, where 0x20 is close).
    const std::string motif = desktop->run("xprop -id " + window + " _MOTIF_WM_HINTS");
    const auto values = motif.find("= ");
    ASSERT_NE(values, std::string::npos) << motif;
    const long functions = std::strtol(motif.c_str() + motif.find(", ", values) + 2, nullptr, 0);
    EXPECT_EQ(functions & 0x20, 0) << motif;
  }

  // Tab walks from the list to Update and on to Close; space presses it.
  desktop->press(window, "Tab Tab space");
  EXPECT_EQ(run.waitForExit(), 0) << run.errors();
  bool closedByUser = false;
  for (const Json& e : run.transcript())
    if (e["event"].string == "form" && e["state"].string == "idle")
      closedByUser = e["source"].string == "user";
  EXPECT_TRUE(closedByUser);
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindow, ::testing::Values(0, 1, 2));

TEST_F(GuiSmoke, UpdateConfirmationDialogIsDrawnAndEscapePressesCancel) {
  const auto program = StampedZelkor("gui-dialog", {"--edition", "1", "--notice-level", "0"});
  const auto machine = MachineFile("gui-dialog", Drive("D:\\", "ZA20"));
  DesktopRun run(*desktop, program, machine);
  const std::string window = desktop->waitForWindow(kTitle);
  ASSERT_FALSE(window.empty()) << run.errors();
  desktop->press(window, "Tab Return");
  const std::string dialog = desktop->waitForWindow("Update Confirm ...");
  ASSERT_FALSE(dialog.empty()) << run.errors();
  const auto shot = desktop->screenshot("dialog-update-confirm");
  ExpectMainWindowSeen(shot, window, run, /*listVisible=*/false);
  // The dialog drew itself and its texts.
  const WindowPlace d = desktop->place(dialog);
  EXPECT_GE(DistinctColours(shot, d), 8) << shot << " shows a blank dialog";
  EXPECT_GT(DarkShare(shot, d), 0.02);

  desktop->press(dialog, "Escape");
  EXPECT_EQ(run.waitForExit(), 0) << run.errors();
  const auto events = run.transcript();
  const auto confirm = std::find_if(events.begin(), events.end(),
                                    [](const Json& e) { return e["event"].string == "dialog"; });
  ASSERT_NE(confirm, events.end());
  EXPECT_EQ((*confirm)["answer"].string, "Cancel");
  EXPECT_EQ((*confirm)["source"].string, "user");
}

TEST_F(GuiSmoke, AnUpdateAtRealSpeedShowsItsProgressAndEndsWithTheRestartDeclined) {
  const auto program = StampedZelkor("gui-update", {});
  // Real time, and a drive that takes a while to come back after its flash, so the progress
  // state lasts long enough to be looked at.
  const auto machine = ScenarioFolder() / "gui-update.toml";
  std::ofstream(machine) << "[machine]\nclock_scale = 1.0\n\n"
                         << Drive("D:\\", "ZA20", "restart_seconds = 12.0");
  DesktopRun run(*desktop, program, machine);

  // The start-up notice: its Yes button answers to its accelerator.
  const std::string notice = desktop->waitForWindow("Warning");
  ASSERT_FALSE(notice.empty()) << run.errors();
  desktop->screenshot("notice-box");
  desktop->press(notice, "y");

  const std::string window = desktop->waitForWindow(kTitle);
  ASSERT_FALSE(window.empty()) << run.errors();
  desktop->press(window, "Tab Return");
  ASSERT_TRUE(run.waitForEvent([](const Json& e) { return IsStatus(e, "Programming"); }))
      << run.errors();
  std::this_thread::sleep_for(3s);
  const auto shot = desktop->screenshot("update-progress");
  // Still in progress when the picture was taken: the worker has not finished.
  for (const Json& e : run.transcript()) ASSERT_FALSE(IsStatus(e, "Inquiry")) << "too late";
  ExpectMainWindowSeen(shot, window, run);
  const WindowPlace w = desktop->place(window);
  EXPECT_GT(FilledShare(shot, {w.x + 18, w.y + 114, 425, 9}), 0.04) << "the bar has advanced";

  const std::string success = desktop->waitForWindow("Information");
  ASSERT_FALSE(success.empty()) << run.errors();
  EXPECT_NE(desktop->run("xprop -id " + success + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE"),
            std::string::npos)
      << "the success box stays on top";
  desktop->press(success, "Return");
  const std::string restart = desktop->waitForWindow("Reboot Warning");
  ASSERT_FALSE(restart.empty()) << run.errors();
  desktop->screenshot("restart-dialog");
  // Later is first in the Tab order and has the focus.
  desktop->press(restart, "space");
  EXPECT_EQ(run.waitForExit(), 0) << run.errors();
  const auto events = run.transcript();
  EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                           [](const Json& e) { return e["event"].string == "restart"; }));
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Json& e) {
    return e["event"].string == "box" &&
           e["text"].string == "Firmware has been updated successfully !" &&
           e["source"].string == "user";
  }));
}

}  // namespace
}  // namespace zelkor::testing
