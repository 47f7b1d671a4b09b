// The wizard edition as a person sees it: every page it stops on, drawn in a desktop window with
// the real fonts and saved as gui-shots/wizard-*.png. Each picture must show the window at its
// designed size, the logos, the texts inside the window and the page's buttons at their places.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tests/gui/virtual_desktop.h"
#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTitle = "Zelkor sample update";

struct Rect {
  int left, top, width, height;
};

// The wizard's controls as designed, in its client area.
constexpr Rect kLogoPanel = {8, 10, 113, 257};
constexpr Rect kResultPicture = {144, 32, 32, 32};
constexpr Rect kMemo = {146, 128, 290, 113};
constexpr Rect kButtons[] = {{193, 247, 75, 20}, {268, 247, 75, 20}, {360, 247, 75, 20}};

WindowPlace In(const WindowPlace& window, const Rect& r) {
  return {window.x + r.left, window.y + r.top, r.width, r.height};
}

bool WizardShown(const Json& e) {
  return e["event"].string == "form" && e["form"].string == "TMainOV" &&
         e["state"].string == "shown";
}

int IdleAnswers(const DesktopRun& run) {
  int answers = 0;
  for (const Json& e : run.transcript())
    if (e["event"].string == "form" && e["form"].string == "TMainOV" && e["state"].string == "idle")
      ++answers;
  return answers;
}

bool IsStatus(const Json& e, const std::string& prefix) {
  return e["event"].string == "status" && e["text"].string.rfind(prefix, 0) == 0;
}

class WizardPages : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    desktop = VirtualDesktop::start(whyNot);
    if (!desktop) GTEST_SKIP() << whyNot;
    program = StampedZelkor("gui-wizard",
                            {"--edition", "2", "--notice-level", "0", "--no-reboot-after-update"});
  }

  // The wizard's window once it is shown and has drawn itself.
  std::string WizardWindow(const DesktopRun& run) {
    EXPECT_TRUE(run.waitForEvent(WizardShown)) << run.errors();
    return desktop->waitForWindow(kTitle);
  }

  // Shoots the page and checks what every page shows; `buttons` says which of Back, Next and
  // Cancel the page shows.
  std::filesystem::path Page(const std::string& window, const std::string& name,
                             std::array<bool, 3> buttons) {
    std::this_thread::sleep_for(400ms);
    const auto shot = desktop->screenshot("wizard-" + name);
    const WindowPlace w = desktop->place(window);
    EXPECT_EQ(w.width, 444) << name;
    EXPECT_EQ(w.height, 277) << name;
    EXPECT_GE(DistinctColours(shot, In(w, kLogoPanel)), 12) << shot << ": the logos are drawn";
    // No text runs out of the window: the last pixels before its right edge stay empty. A
    // native label breaks its lines at words inside its own rectangle, which here reaches the
    // window's edge, and Wine's stand-in for the page font is wider than the designed one, so
    // its lines may touch the edge there without anything being cut off.
    if (!OnWine()) {
      EXPECT_EQ(DarkShare(shot, In(w, {438, 0, 6, 245})), 0.0) << shot << ": a text is cut off";
    }
    for (int b = 0; b < 3; ++b) {
      const WindowPlace place = In(w, kButtons[b]);
      if (buttons[std::size_t(b)]) {
        // Its frame, its face and its caption (grey when disabled).
        EXPECT_GE(DistinctColours(shot, place), 3) << shot << ": button " << b;
      } else {
        EXPECT_LE(DistinctColours(shot, place), 1) << shot << ": no button " << b;
      }
    }
    return shot;
  }

  std::unique_ptr<VirtualDesktop> desktop;
  std::filesystem::path program;
};

TEST_F(WizardPages, EveryPageIsDrawnWithItsPicturesAndButtonsInPlace) {
  // Ten times real time, and a drive that takes a while to come back after its flash, so the
  // updating page lasts long enough to be looked at.
  const auto machine = ScenarioFolder() / "gui-wizard.toml";
  std::ofstream(machine) << "[machine]\nclock_scale = 10.0\n\n"
                         << Drive("D:\\", "ZA20", "restart_seconds = 60.0");
  {
    DesktopRun run(*desktop, program, machine);
    const std::string window = WizardWindow(run);
    ASSERT_FALSE(window.empty()) << run.errors();
    EXPECT_FALSE(desktop->windowShown("Confirm"));
    Page(window, "1-welcome", {true, true, true});

    desktop->press(window, "n");
    ASSERT_TRUE(run.waitForEvent([&](const Json&) { return IdleAnswers(run) == 1; }));
    const auto select = Page(window, "2-select", {true, true, true});
    const WindowPlace w = desktop->place(window);
    EXPECT_GT(DarkShare(select, In(w, {150, 52, 280, 15})), 0.04) << "the drive's line";

    desktop->press(window, "n");
    const std::string confirm = desktop->waitForWindow("Confirm");
    ASSERT_FALSE(confirm.empty()) << run.errors();
    desktop->press(confirm, "y");
    ASSERT_TRUE(run.waitForEvent([](const Json& e) { return IsStatus(e, "Programming"); }))
        << run.errors();
    std::this_thread::sleep_for(1s);
    const auto updating = Page(window, "3-updating", {false, false, false});
    for (const Json& e : run.transcript()) ASSERT_FALSE(IsStatus(e, "Done.")) << "too late";
    EXPECT_GT(FilledShare(updating, In(w, {148, 222, 286, 9})), 0.02) << "the bar has advanced";

    ASSERT_TRUE(run.waitForEvent([](const Json& e) { return IsStatus(e, "Done."); }, 120s))
        << run.errors();
    // The wizard's poll comes once a second.
    std::this_thread::sleep_for(1500ms);
    Page(window, "4-shut-down", {false, false, true});

    desktop->press(window, "s");
    EXPECT_EQ(run.waitForExit(), 0) << run.errors();
  }

  struct Recheck {
    std::string name;
    std::string driveRevision;
    bool memo;
  };
  for (const Recheck& recheck :
       {Recheck{"6-success", "ZA36", false}, Recheck{"6-failure", "ZA20", true}}) {
    const auto drive = ScenarioFolder() / ("gui-wizard-" + recheck.name + ".toml");
    std::ofstream(drive) << "[machine]\nclock_scale = 10.0\n\n"
                         << Drive("D:\\", recheck.driveRevision);
    DesktopRun run(*desktop, program, drive, {}, {"/OVCHECK", "0", "ZA36"});
    const std::string window = WizardWindow(run);
    ASSERT_FALSE(window.empty()) << run.errors();
    const auto shot = Page(window, recheck.name, {true, true, true});
    const WindowPlace w = desktop->place(window);
    EXPECT_GT(DarkShare(shot, In(w, kResultPicture)), 0.05) << shot << ": the result mark";
    EXPECT_EQ(DistinctColours(shot, In(w, kMemo)) > 2, recheck.memo) << shot << ": the memo";
    // Alt: the memo, when shown, has the focus and takes plain letters.
    desktop->press(window, "alt+f");
    EXPECT_EQ(run.waitForExit(), 0) << run.errors();
  }
}

}  // namespace
}  // namespace zelkor::testing
