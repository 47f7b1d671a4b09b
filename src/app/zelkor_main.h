#pragma once
// The main window: its construction runs the whole start-up, and it owns everything an update
// needs. Controls are named and placed as the window was designed.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/option_settings.h"
#include "image/stamped_area.h"
#include "platform/platform.h"
#include "sys/os_info.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/decorations.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/message_box.h"
#include "ui/progress_bar.h"
#include "ui/timer.h"

namespace zelkor::app {

class TZelkorMain : public ui::Form {
 public:
  TZelkorMain(platform::Platform& machine, image::StampedArea area, image::OptionSettings& settings,
              std::vector<std::string> arguments);

  // The process exit code.
  std::int32_t ExitCode = 0;

  ui::Label Label1;
  ui::ComboBox cboDrives;
  ui::Button cmdUpdate;
  ui::Button cmdClose;
  ui::Label lblUpdateMsg;
  ui::Label lblOldFW;
  ui::Label lblTo;
  ui::Label lblNewFW;
  ui::Bevel Bevel1;
  ui::Label lblMsg;
  ui::ProgressBar pbar;
  ui::Label lblPercent;
  ui::Timer tmr;
  ui::Timer tmrCloseMsg;

  std::string DrivesText;
  std::array<std::uint32_t, 16> ComboDriveMap{};
  std::string AutoCloseTitle;
  bool updateSucceeded = false;

 private:
  void LayOut();
  void StartUp();
  // Ends the start-up: the application terminates before the loop shows anything.
  void End();
  // A start-up box; in an unattended run its title is remembered for the automatic close.
  int StartupBox(std::string_view text, std::string_view title, ui::BoxType type,
                 ui::BoxButtons buttons);
  void ApplyLanguage();
  bool ReadCommandLine();
  void FormShow();
  void tmrCloseMsgTimer();

  platform::Platform& machine_;
  image::StampedArea area_;
  image::OptionSettings& settings_;
  std::vector<std::string> arguments_;
  sys::OSInfo osInfo_;
};

// The one main window, for the callbacks that workers call; null before it is constructed.
TZelkorMain* MainWindow();

}  // namespace zelkor::app
