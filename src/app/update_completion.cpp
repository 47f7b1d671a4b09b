// Progress while the workers run, and what happens when the last one has ended: collect the
// results, re-read the drives, report, set the exit code, offer or perform the restart.
#include <exception>
#include <iostream>

#include "app/texts.h"
#include "app/zelkor_main.h"
#include "dialogs/frm_reboot.h"
#include "dialogs/frm_reboot_nura.h"
#include "dialogs/frm_reboot_ov.h"
#include "sys/hi_timer.h"
#include "ui/application.h"

namespace zelkor::app {

namespace {

ui::Application& App() {
  return *ui::Application::current();
}

constexpr double kReidentifyReadySeconds = 30.0;
constexpr double kRescanWaitMilliseconds = 5000;

std::string Dots(int count) {
  return std::string(static_cast<std::size_t>(count), '.');
}

}  // namespace

void TZelkorMain::WaitMilliseconds(double milliseconds) {
  sys::HiTimer(machine_.clock()).WaitMilliseconds(milliseconds);
}

void TZelkorMain::tmrTimer() {
  const std::int32_t language = settings_.LanguageCode;
  // English tells the long wait of the "D" line's firmware.
  const std::string newRevision = lblNewFW.caption();
  const bool longWait =
      newRevision.size() >= 2 && std::toupper(static_cast<unsigned char>(newRevision[1])) == 'D';
  const std::string running = language == 1 || language == 2 ? text::kProgramming(language)
                              : longWait                     ? std::string(text::kTwoMinutes)
                                                             : text::kProgramming(language);
  if (pbar.position() == pbar.max()) {
    // The Japanese running text has no blank before its dots.
    SetStatus(running + (language == 2 ? " " : "") + std::string(text::kTenDots));
    return;
  }
  pbar.stepIt();
  lblPercent.setCaption(std::to_string(pbar.position() * 100 / pbar.max()) + " %");
  SetStatus(running + Dots(pbar.position() % 10));
}

void TZelkorMain::ProgressCallback(std::int32_t percent) {
  if (percent != pbar.position()) App().transcript().progress(percent);
  pbar.setMin(0);
  pbar.setMax(100);
  pbar.setStep(1);
  pbar.setPosition(percent);
  lblPercent.setCaption(std::to_string(pbar.position() * 100 / pbar.max()) + " %");
  App().processMessages();
}

void TZelkorMain::MessageCallback(const std::string& text) {
  SetStatus(text);
  App().processMessages();
}

void TZelkorMain::WorkerFinished(int k, const ui::Thread& worker) {
  DriveProgress& progress = driveProgress[std::size_t(k)];
  progress = DriveProgress::Ended;
  if (const std::exception_ptr error = worker.fatalException()) {
    // The sequence stopped somewhere in the middle: whatever the result field says, the drive
    // was not updated.
    progress = DriveProgress::Failed;
    std::string what = "an unknown error";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::cerr << "zelkor: the update of chosen drive " << k + 1 << " stopped: " << what << '\n';
  }
  // The drive is free for other programs again, with its polling back.
  claims_[std::size_t(k)].reset();
  if (--runningWorkers > 0) return;
  // Nothing flashes any more: the machine may shut down or sleep again (unless a further drive
  // is still being prepared). Also before any restart the completion asks for, so that the
  // program's own lock never blocks its own restart.
  if (!preparing_ || endHeld_) inhibitor_.reset();
  if (endHeld_) {
    // The request to end, held during the flash, is honoured now; the exit status says it, and
    // standard error how the flash went, since no result box comes.
    for (int d = 0; d < selectedCount; ++d) {
      if (driveProgress[std::size_t(d)] != DriveProgress::Ended) continue;
      std::cerr << "zelkor: the flash of chosen drive " << d + 1 << " has ended: "
                << (DriveUpdated(d) ? "the drive was updated" : "the drive was NOT updated")
                << '\n';
    }
    std::cerr << "zelkor: the program ends as it was asked to\n";
    ApplicationTerminate();
    return;
  }
  if (preparing_) return;
  CompleteRun();
}

bool TZelkorMain::DriveUpdated(int k) const {
  const auto& device = driveDevices[std::size_t(k)];
  const bool ended = driveProgress[std::size_t(k)] == DriveProgress::Ended;
  bool flashed = false;
  if (mtkDriver) {
    flashed = ended && mtkDriver->flashResult == 0;
    if (ended && !flashed) {
      std::cerr << "zelkor: the drive was not updated: "
                << kdriver::FlashResultText(mtkDriver->flashResult) << '\n';
    }
  } else if (serialDriver) {
    flashed = ended && serialDriver->flashResult == portio::kFlashDone;
    if (ended && !flashed) {
      std::cerr << "zelkor: the drive was not updated: "
                << portio::FlashResultText(serialDriver->flashResult) << '\n';
    }
  } else {
    flashed = ended && device && device->flashResult == atapi::kFlashOk;
  }
  return flashed;
}

void TZelkorMain::CompleteRun() {
  tmr.setEnabled(false);
  allSucceeded = true;
  for (int k = 0; k < selectedCount; ++k) {
    if (!DriveUpdated(k)) allSucceeded = false;
    driveDevices[std::size_t(k)].reset();
  }
  pbar.setPosition(pbar.max());
  lblPercent.setCaption("100 %");
  SetStatus(text::kInquiry(settings_.LanguageCode));
  App().processMessages();

  ReidentifyDrives();
  cmdUpdate.setEnabled(true);
  cmdClose.setEnabled(true);

  const image::OptionSettings& s = settings_;
  if (!allSucceeded) {
    if (s.Unattended) ArmAutoClose("Error");
    WaitMilliseconds(1000);
    if (!s.SilentSwitch) {
      App().messageBox(text::kFlashFailed(s.LanguageCode), "Error", ui::BoxType::Information,
                       ui::BoxButtons::Ok, true);
    }
    End(true);
    return;
  }
  ReportSuccess();
}

void TZelkorMain::ReidentifyDrives() {
  if (mtkDriver) {
    const int item = cboDrives.itemIndex();
    if (settings_.AutoStart) {
      mtkDriver->EnumerateDrives();
    } else if (item >= 0 && item < static_cast<int>(ComboDriveMap.size())) {
      mtkDriver->SelectSlot(static_cast<int>(ComboDriveMap[std::size_t(item)]));
      mtkDriver->ReidentifySelected();
    }
    RebuildDriveList();
    if (!settings_.AutoStart && item >= 0 && item < cboDrives.itemCount()) {
      cboDrives.setItemIndex(item);
    }
    return;
  }
  if (serialDriver) {
    // A flashed drive restarts from its new firmware before it answers on the ports again.
    const int item = cboDrives.itemIndex();
    WaitMilliseconds(kRescanWaitMilliseconds);
    serialDriver->ScanDrives(false);
    RebuildDriveList();
    if (!settings_.AutoStart && item >= 0 && item < cboDrives.itemCount()) {
      cboDrives.setItemIndex(item);
    }
    return;
  }
  if (!scanDevice) return;
  if (!settings_.AutoStart) {
    const int item = cboDrives.itemIndex();
    if (item >= 0 && item < static_cast<int>(ComboDriveMap.size())) {
      scanDevice->SelectDrive(static_cast<int>(ComboDriveMap[std::size_t(item)]));
      scanDevice->WaitReady(kReidentifyReadySeconds);
      scanDevice->RefreshIdentity();
    }
    RebuildDriveList();
    if (item >= 0 && item < cboDrives.itemCount()) cboDrives.setItemIndex(item);
    return;
  }
  for (int i = 0; i < scanDevice->DriveCount(); ++i) {
    if (!scanDevice->SelectDrive(i)) continue;
    scanDevice->WaitReady(kReidentifyReadySeconds);
    scanDevice->RefreshIdentity();
  }
  RebuildDriveList();
}

void TZelkorMain::ResetDisplay() {
  SetStatus("");
  cboDrivesChange();
  lblPercent.setCaption("0 %");
  pbar.setPosition(0);
}

void TZelkorMain::ReportSuccess() {
  image::OptionSettings& s = settings_;
  const std::int32_t language = s.LanguageCode;
  ExitCode = 0;
  lblMsg.editFont([](ui::Font& f) { f.color = ui::clNavy; });
  SetStatus(text::kDone(language));
  updateSucceeded = true;
  WaitMilliseconds(1000);

  auto successBox = [&] {
    if (s.Unattended) ArmAutoClose("Information");
    App().messageBox(text::kUpdatedSuccessfully(language), "Information", ui::BoxType::Information,
                     ui::BoxButtons::Ok, true);
  };
  // The restart dialog closes by itself in unattended runs: by the title it carries in the
  // selected language, or it would wait for a user who is not there.
  auto showRestartDialog = [&](ui::Form& dialog) {
    if (s.Unattended) ArmAutoClose(dialog.caption());
    dialog.showModal();
  };
  auto restartNow = [&] { osInfo_.RestartComputer(); };
  // Ask with TReboot, or restart at once, as AskBeforeReboot says.
  auto askOrRestart = [&] {
    if (!s.AskBeforeReboot) {
      restartNow();
      return;
    }
    auto dialog = ui::makeForm<dialogs::TReboot>(this, machine_.systemFacts());
    dialog->ApplyLanguage(language);
    showRestartDialog(*dialog);
  };

  bool endAfter = s.RebootAfterUpdate || s.ExitWhenDone;
  switch (s.EditionMode) {
    case 0:
    case 6:
    case 7:
      if (s.ReportSuccess) {
        successBox();
        ResetDisplay();
      }
      if (s.RebootAfterUpdate) {
        if (s.Unattended) {
          s.AskBeforeReboot = true;
          ExitCode = kExitRestartNeeded;
        }
        askOrRestart();
      }
      break;
    case 1:
    case 8:
      if (s.ReportSuccess) ResetDisplay();
      if (s.RebootAfterUpdate) {
        auto dialog = ui::makeForm<dialogs::TRebootNURA>(this, machine_.systemFacts());
        dialog->ApplyLanguage(language);
        showRestartDialog(*dialog);
      }
      break;
    case 2:
      if (s.ReportSuccess) cboDrivesChange();
      if (s.RebootAfterUpdate) askOrRestart();
      break;
    case 3:
    case 5:
      if (s.ReportSuccess) {
        successBox();
        ResetDisplay();
      }
      if (s.RebootAfterUpdate) {
        if (s.AskBeforeReboot) {
          auto dialog = ui::makeForm<dialogs::TfrmRestart>(this, machine_.systemFacts());
          showRestartDialog(*dialog);
        } else {
          restartNow();
        }
      }
      break;
    default:
      // Edition 4 (and any edition not made) reports nothing and restarts nothing.
      endAfter = s.ExitWhenDone;
      break;
  }
  if (endAfter) ApplicationTerminate();
}

// The callbacks the port-level and kernel-driver engines call on their worker thread: the values
// travel to the window's thread, and the worker does not wait for the window.
void WindowProgress(std::int32_t percent) {
  if (ui::Application* app = ui::Application::current()) {
    app->post([percent] {
      if (TZelkorMain* window = MainWindow()) window->ProgressCallback(percent);
    });
  }
}

void WindowMessage(std::string text) {
  if (ui::Application* app = ui::Application::current()) {
    app->post([text = std::move(text)] {
      if (TZelkorMain* window = MainWindow()) window->MessageCallback(text);
    });
  }
}

}  // namespace zelkor::app
