// The engines that report their own progress, on the desktop: a port-level release (with the
// please-wait window while the engine probes the IDE ports) and a kernel-driver release. Each
// lists its drive in its own form, and the flash shows the engine's step texts on the status
// line, the bar moving to 100 % (a screenshot mid-flash), the success box, and the drive listed
// again with its new firmware.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/gui/virtual_desktop.h"
#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

constexpr const char* kTitle = "Zelkor sample update";

int LastPercent(const std::vector<Json>& transcript) {
  int percent = -1;
  for (const Json& e : transcript)
    if (e["event"].string == "progress") percent = static_cast<int>(e["percent"].integer());
  return percent;
}

// The drive lines of the main window in its first or in its last transcript event.
std::vector<std::string> DriveLines(const std::vector<Json>& transcript, bool first) {
  std::vector<std::string> lines;
  for (const Json& e : transcript) {
    if (e["event"].string != "form" || e["form"].string != "TZelkorMain" || !e.has("controls"))
      continue;
    for (const Json& control : e["controls"].array)
      if (control["name"].string == "cboDrives") lines = control["items"].strings();
    if (first) break;
  }
  return lines;
}

struct DesktopFlash {
  std::string name;
  std::filesystem::path program;
  std::string machineText;
  bool pleaseWait = false;  // the port-level engine's window while it probes
  std::string lineBefore;
  std::string lineAfter;
  std::vector<std::string> steps;  // status texts, in order
};

void FlashOnTheDesktop(VirtualDesktop& desktop, const DesktopFlash& f) {
  const auto machine = ScenarioFolder() / (f.name + ".toml");
  std::ofstream(machine) << f.machineText;
  DesktopRun run(desktop, f.program, machine);

  if (f.pleaseWait) {
    EXPECT_FALSE(desktop.waitForWindow("Please wait...").empty()) << run.errors();
  }
  const std::string window = desktop.waitForWindow(kTitle);
  ASSERT_FALSE(window.empty()) << run.errors();
  EXPECT_EQ(DriveLines(run.transcript(), true), std::vector<std::string>{f.lineBefore});

  // Update, from the list; the shot is taken with the bar partly filled.
  desktop.press(window, "Tab Return");
  ASSERT_TRUE(run.waitForEvent([](const Json& e) {
    return e["event"].string == "progress" && e["percent"].integer() >= 25;
  })) << run.errors();
  const auto shot = desktop.screenshot(f.name + "-progress");
  ASSERT_LT(LastPercent(run.transcript()), 85)
      << "the flash went on too far before the picture was taken";
  const WindowPlace w = desktop.place(window);
  EXPECT_GE(DistinctColours(shot, w), 8) << shot << " shows a blank window";
  // The bar's inside is 425 pixels wide: its first tenth is filled, its last tenth not yet.
  EXPECT_GT(FilledShare(shot, {w.x + 18, w.y + 114, 40, 9}), 0.5) << shot;
  EXPECT_LT(FilledShare(shot, {w.x + 18 + 425 - 40, w.y + 114, 40, 9}), 0.1) << shot;
  // The status line shows the step the engine is at.
  EXPECT_GT(DarkShare(shot, {w.x + 16, w.y + 92, 120, 12}), 0.03) << shot;

  // Under a sanitizer on a loaded host the rest of the flash can take over a minute.
  const std::string success = desktop.waitForWindow("Information", std::chrono::minutes(4));
  ASSERT_FALSE(success.empty()) << run.errors();
  desktop.press(success, "Return");
  ASSERT_TRUE(run.waitForEvent([](const Json& e) {
    return e["event"].string == "box" && e["source"].string == "user";
  })) << run.errors();
  // Close, by the mouse: the button sits at 386,52 (106 x 25) in the window.
  const WindowPlace after = desktop.place(window);
  desktop.run("xdotool mousemove " + std::to_string(after.x + 439) + " " +
              std::to_string(after.y + 64) + " click 1");
  EXPECT_EQ(run.waitForExit(), 0) << run.errors();

  const auto events = run.transcript();
  ExpectStepsInOrder(events, f.steps);
  ExpectProgressRisingTo100(events);
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Json& e) {
    return e["event"].string == "box" &&
           e["text"].string == "Firmware has been updated successfully !" &&
           e["source"].string == "user";
  }));
  EXPECT_EQ(DriveLines(events, false), std::vector<std::string>{f.lineAfter});
}

class GuiSelfReporting : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    desktop = VirtualDesktop::start(whyNot);
    if (!desktop) GTEST_SKIP() << whyNot;
  }
  std::unique_ptr<VirtualDesktop> desktop;
};

TEST_F(GuiSelfReporting, APortLevelFlash) {
  // A clock twice real time: the flash (a chip erase, then 8192 page programs of 1 ms) lasts
  // several seconds, so the shot lands in it, and the drive's slow reset keeps the please-wait
  // window of the probe up long enough to be seen.
  FlashOnTheDesktop(
      *desktop,
      {"gui-port",
       StampedZelkor("gui-port",
                     {"--port-driver", "--notice-level", "0", "--no-reboot-after-update"}),
       "[machine]\nclock_scale = 2.0\n\n" +
           Drive("D:\\", "ZA20", "ide_base = 0x1F0\nide_device = 0\nide_reset_time = 1.5\n"),
       true,
       "[01F0/A0] DVDRW   18X18X12X       ZA20",
       "[01F0/A0] DVDRW   18X18X12X       ZA36",
       {"Clear unit attention ...", "Entering flash mode ...", "Checking flash type ...",
        "Updating ...", "Leaving flash mode ...", "Done."}});
}

TEST_F(GuiSelfReporting, AKernelDriverFlash) {
  // The kernel chips hold at most 1 MB: the release carries a 1 MB image. The drive's chip
  // (BF D8) programs a byte in 20 us of machine time: with the clock at four times real time
  // the 8192 blocks, each read back byte by byte through the driver, take about five seconds.
  FlashOnTheDesktop(
      *desktop,
      {"gui-kernel",
       StampedZelkor("gui-kernel",
                     {"--kernel-driver", "--notice-level", "0", "--no-reboot-after-update",
                      "--image", "1=" + SampleFirmware("ZA36", 0x100000).string()}),
       "[machine]\nclock_scale = 4.0\n\n[pci]\nhost_bridge = 0x06301039\n"
       "ide_function = 0x80000100\nide_id = 0x55131039\n\n" +
           Drive("D:\\", "ZA20", "kernel_slot = 2\nflash_size = 1048576\n"),
       false,
       " 1-0-0-0 DVDRW   18X18X12X        ZA20",
       " 1-0-0-0 DVDRW   18X18X12X        ZA36",
       {"Stop CDROM ...", "DetectSiSChip ...", "RecordPCIData ...", "SetSiSTimming ...",
        "UpdateMessage ...", "GetDMAMode ...", "WriteCmd ...", "Updating ...", "RestorePCIData ...",
        "ResetDevice ...", "SetDMAMode ...", "Inquiry ...", "Done."}});
}

}  // namespace
}  // namespace zelkor::testing
