#pragma once
// The main window: its construction runs the whole start-up, and it owns everything an update
// needs (the engines, the per-drive device objects, the image copies). Controls are named and
// placed as the window was designed.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atapi/atapi_device.h"
#include "flash/parser.h"
#include "image/option_settings.h"
#include "image/stamped_area.h"
#include "kdriver/mtk_driver.h"
#include "platform/platform.h"
#include "portio/serial_driver.h"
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

inline constexpr int kMaxChosenDrives = 16;
// Exit codes: unattended runs report "not completed" and "restart needed" as installers do; a
// run that failed reports 1 everywhere else.
inline constexpr std::int32_t kExitNotCompleted = 259;
inline constexpr std::int32_t kExitRestartNeeded = 3010;
inline constexpr std::int32_t kExitFailed = 1;

class TZelkorMain : public ui::Form {
 public:
  TZelkorMain(platform::Platform& machine, image::StampedArea area, image::OptionSettings& settings,
              std::vector<std::string> arguments);
  ~TZelkorMain() override;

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

  // The engines: the one the stamped block selects exists.
  std::unique_ptr<atapi::AtapiDevice> scanDevice;
  std::unique_ptr<kdriver::MtkDriver> mtkDriver;
  std::unique_ptr<portio::TSerialDriver> serialDriver;

  // The update run.
  std::int32_t selectedCount = 0;
  std::int32_t runningWorkers = 0;
  bool allSucceeded = false;
  std::array<std::unique_ptr<atapi::AtapiDevice>, kMaxChosenDrives> driveDevices;
  std::array<flash::Parser*, kMaxChosenDrives> workers{};
  std::array<std::vector<std::uint8_t>, kMaxChosenDrives> imageBuffers;
  // How far each chosen drive got. Only a drive whose worker ran to its end can have been
  // updated; every other chosen drive counts as failed, whatever its device's result says.
  enum class DriveProgress : std::uint8_t { Chosen, Failed, Flashing, Ended };
  std::array<DriveProgress, kMaxChosenDrives> driveProgress{};

  // Drive list and selection.
  void RebuildDriveList();
  void cboDrivesChange();

  // The update command and its completion.
  void cmdUpdateClick();
  // The Close button: the application ends, and nothing else happens.
  void cmdCloseClick();
  void tmrTimer();
  // The completion event of the worker of chosen drive k.
  void WorkerFinished(int k, const ui::Thread& worker);
  void ProgressCallback(std::int32_t percent);
  void MessageCallback(const std::string& text);
  // A request from outside to end the program (a signal). While a worker flashes, the request is
  // held until the last worker has ended, and the status line says so: true. Otherwise the
  // caller ends the program at once: false.
  bool HoldEndRequest(int signal);

  // What the wizard window reaches through the main window.
  platform::Platform& machine() const { return machine_; }
  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  void LayOut();
  void StartUp();
  bool CreateEngine();
  // The port-level engine: the please-wait window, the port helpers and the first scan.
  bool CreatePortEngine();
  // The kernel-driver engine: the driver installed and opened, its slots enumerated.
  bool CreateKernelEngine();
  // The engines that flash one drive a run and report their own steps and percentages.
  bool SingleDriveEngine() const { return mtkDriver || serialDriver; }
  bool CheckRights();
  bool ConfirmNotice();
  // Ends the start-up: the application terminates before the loop shows anything. A failure
  // outside unattended runs leaves with the failure exit code.
  void End(bool failure);
  // A box in the edition's manner: in an unattended run its title is remembered for the
  // automatic close. An empty title gives the toolkit's standard title for the type.
  int Box(std::string_view text, std::string_view title, ui::BoxType type, ui::BoxButtons buttons,
          bool topMost = false);
  void ArmAutoClose(std::string_view title);
  void ApplyLanguage();
  bool ReadCommandLine();
  void FormShow();
  // The wizard edition replaces the window by the wizard at its first paint.
  void FormPaint();
  void tmrCloseMsgTimer();
  void SetStatus(const std::string& text);
  void ApplicationTerminate();
  // One update program at a time on a machine; false when another one runs (and says so).
  bool TakeInstanceLock();
  // The guards of a flash: the machine kept up while any worker runs, and each drive flashed
  // through the pass-through claimed for itself (exclusive, the system's polling paused);
  // false when another program holds the drive.
  void KeepMachineUp();
  bool ClaimDrive(int k, const atapi::DriveRecord& drive);

  // Drive list helpers. A drive's key is its slot for the kernel-driver engine, its index for
  // the others.
  std::uint32_t EngineKey(int index, const atapi::DriveRecord& record) const;
  void SelectInEngine(std::uint32_t key);
  atapi::DriveRecord* EngineDrive(std::uint32_t key);
  int EngineDriveCount();
  atapi::DriveRecord* EngineDriveAt(int index);
  std::string LineFor(const atapi::DriveRecord& record, std::uint32_t key) const;

  // Update command pieces.
  bool ChooseInteractive();
  bool ChooseAutomatic();
  bool ChooseSingleDrive();
  // The drive a single-drive engine has selected for the run, or null.
  const atapi::DriveRecord* SingleEngineDrive();
  bool PrepareDevice(int k, int driveIndex);
  bool AskRefusal(std::uint8_t startAnswer, bool* skip);
  // The scan device's record of chosen drive k: it carries the matching's image slot.
  const atapi::DriveRecord* ScanRecordOf(int k);
  bool RefuseShortImages();
  enum class Preparation : std::uint8_t { Ready, Declined, Failed };
  Preparation PrepareByEdition(atapi::AtapiDevice& device, std::int32_t slot);
  bool DiscAndTrayLoop(atapi::AtapiDevice& device);
  void FinalPreparation(atapi::AtapiDevice& device);
  // The worker record of chosen drive k with its own copy of the slot's image.
  flash::_STRUCT_THREAD_PARAMETER WorkerRecord(int k, std::int32_t slot);
  void LaunchWorker(int k, const flash::_STRUCT_THREAD_PARAMETER& record);
  void StartWorker(int k, std::int32_t slot);
  // The single-drive engines flash their selected drive without any preparation.
  void StartSingleEngineWorker(std::int32_t slot);
  // Whether chosen drive k's worker ran to its end with the engine's success; says why not on
  // standard error where the engine names a reason.
  bool DriveUpdated(int k) const;
  // Runs once per run, after every chosen drive has ended its worker or failed its preparation.
  void CompleteRun();
  void ReidentifyDrives();
  void ReportSuccess();
  void ResetDisplay();
  void WaitMilliseconds(double milliseconds);

  platform::Platform& machine_;
  image::StampedArea area_;
  image::OptionSettings& settings_;
  std::vector<std::string> arguments_;
  sys::OSInfo osInfo_;
  bool updating_ = false;
  bool wizardShown_ = false;
  // Drives are still being prepared: a worker that ends meanwhile must not complete the run.
  bool preparing_ = false;
  // The last text the program gave the status line, before any end notice.
  std::string statusText_;
  // A request to end arrived during a flash: the run ends once the last worker has.
  bool endHeld_ = false;
  std::unique_ptr<platform::HeldInstanceLock> instanceLock_;
  std::unique_ptr<platform::InhibitorLock> inhibitor_;
  std::array<std::unique_ptr<platform::DriveClaim>, kMaxChosenDrives> claims_;
};

// The one main window, for the callbacks that workers call; null before it is constructed.
TZelkorMain* MainWindow();

// The progress and status callbacks handed to the engines that report their own progress.
void WindowProgress(std::int32_t percent);
void WindowMessage(std::string text);

}  // namespace zelkor::app
