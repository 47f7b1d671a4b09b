// The update command: which drives are flashed, the edition's confirmations, an empty and closed
// tray, one private image copy and one worker per drive.
#include <algorithm>
#include <iostream>

#include "app/texts.h"
#include "app/zelkor_main.h"
#include "dialogs/frm_eject_disc.h"
#include "dialogs/frm_most_update.h"
#include "dialogs/frm_show_msg.h"
#include "dialogs/frm_update_cfm.h"
#include "dialogs/frm_warning_ov.h"
#include "image/image_location.h"
#include "image/scramble.h"
#include "ui/application.h"

namespace zelkor::app {

namespace {

ui::Application& App() {
  return *ui::Application::current();
}

constexpr double kReadySeconds = 120.0;
constexpr std::uint8_t kNotReady = 2;
constexpr std::uint8_t kMediumNotPresent = 0x3A;
constexpr std::uint8_t kFormatInProgress = 2;
// One close of the session and up to ten more while the background format goes on.
constexpr int kCloseSessionRetries = 10;
// Rounds of the disc-and-tray loop before the drive is given up: enough for a person to take
// out a stuck disc, few enough that a drive that never lets go cannot hold the run forever.
constexpr int kDiscAndTrayRounds = 10;

// Whether the worker will unscramble this drive's image: everything but the special model, the
// port-level engine and an image from the command line.
bool WorkerUnscrambles(const atapi::DriveRecord& drive, const image::OptionSettings& settings) {
  return !settings.UsePortDriver && !settings.ExternalImageLoaded &&
         drive.vendorProduct.find(flash::kSpecialModel) == std::string::npos;
}

}  // namespace

void TZelkorMain::cmdUpdateClick() {
  // Messages run during the preparation; a second click must not start a second run.
  if (updating_) return;
  updating_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{updating_};

  const image::OptionSettings& s = settings_;
  driveProgress.fill(DriveProgress::Chosen);
  if (!(s.AutoStart ? ChooseAutomatic() : ChooseInteractive())) return;

  runningWorkers = 0;
  if (selectedCount == 0 && s.ExitWhenDone) ApplicationTerminate();

  if ((s.EditionMode == 3 || s.EditionMode == 5) && !s.AutoStart) {
    std::uint8_t answer = 0;
    auto warning = ui::makeForm<dialogs::TfrmWarning>(this);
    warning->setAnswer(&answer);
    warning->showModal();
    if (answer == 0) return;
  }

  if (RefuseShortImages()) return;

  // A worker may end while a later drive is still being prepared (the preparation runs
  // messages); the run is complete only when every chosen drive is past its preparation.
  preparing_ = true;
  if (SingleDriveEngine() && selectedCount > 0) {
    if (const atapi::DriveRecord* drive = SingleEngineDrive()) {
      StartSingleEngineWorker(drive->imageIndex);
    } else {
      driveProgress[0] = DriveProgress::Failed;
    }
    selectedCount = 1;
  }
  bool declined = false;
  for (int k = 0; k < selectedCount && !SingleDriveEngine(); ++k) {
    atapi::AtapiDevice* device = driveDevices[std::size_t(k)].get();
    const atapi::DriveRecord* scanned = ScanRecordOf(k);
    // Asked to end meanwhile, or the drive's device no longer finds it: the run stops at this
    // drive, and neither it nor the drives after it are flashed.
    if (endHeld_ || App().terminated() || device == nullptr || scanned == nullptr) {
      std::fill(driveProgress.begin() + k, driveProgress.begin() + selectedCount,
                DriveProgress::Failed);
      break;
    }
    // Claimed before anything reaches the drive: a drive another program holds is not touched.
    if (!ClaimDrive(k, *device->CurrentDrive())) {
      driveProgress[std::size_t(k)] = DriveProgress::Failed;
      continue;
    }
    const std::int32_t slot = scanned->imageIndex;
    const Preparation prepared = PrepareByEdition(*device, slot);
    // The preparation runs messages: a request to end may have come meanwhile.
    if (prepared == Preparation::Ready && (endHeld_ || App().terminated())) {
      std::fill(driveProgress.begin() + k, driveProgress.begin() + selectedCount,
                DriveProgress::Failed);
      claims_[std::size_t(k)].reset();
      break;
    }
    if (prepared != Preparation::Ready) {
      driveProgress[std::size_t(k)] = DriveProgress::Failed;
      claims_[std::size_t(k)].reset();
      if (prepared == Preparation::Declined) {
        declined = true;
        break;
      }
      continue;
    }
    FinalPreparation(*device);
    StartWorker(k, slot);
  }
  preparing_ = false;
  if (runningWorkers == 0) inhibitor_.reset();

  if (runningWorkers > 0) {
    pbar.setMin(0);
    pbar.setStep(1);
    // The single-drive engines report their own percentages; the ATAPI engine's bar is paced
    // by the timer.
    pbar.setMax(SingleDriveEngine() ? 100 : 360);
    tmr.setEnabled(!SingleDriveEngine());
    cmdUpdate.setEnabled(false);
    cmdClose.setEnabled(false);
    lblMsg.editFont([](ui::Font& f) { f.color = ui::clMaroon; });
    return;
  }
  // The program is ending (asked to from outside): no completion, no boxes.
  if (App().terminated()) return;
  // Every worker has ended already, or none started because every preparation failed.
  const bool anyTried = std::any_of(driveProgress.begin(), driveProgress.begin() + selectedCount,
                                    [](DriveProgress p) { return p != DriveProgress::Chosen; });
  if (anyTried && !declined) CompleteRun();
}

const atapi::DriveRecord* TZelkorMain::ScanRecordOf(int k) {
  const auto& device = driveDevices[std::size_t(k)];
  const atapi::DriveRecord* own = device ? device->CurrentDrive() : nullptr;
  if (own == nullptr || !scanDevice) return nullptr;
  for (int i = 0; i < scanDevice->DriveCount(); ++i) {
    const atapi::DriveRecord* record = scanDevice->DriveAt(i);
    if (record != nullptr && atapi::SameDrive(*record, *own)) return record;
  }
  return nullptr;
}

bool TZelkorMain::RefuseShortImages() {
  // An image too short for the unscrambling would be written past its end; refuse the run
  // before any drive is touched. Like every update failure it shows no box in a silent run.
  const image::OptionSettings& s = settings_;
  for (int k = 0; k < selectedCount; ++k) {
    const atapi::DriveRecord* drive = SingleDriveEngine() ? SingleEngineDrive() : ScanRecordOf(k);
    if (drive == nullptr) continue;
    const image::ImageSlot slot = image::ImageLocation(area_, drive->imageIndex + 1);
    if (WorkerUnscrambles(*drive, s) && slot.length < image::kMinScrambledImageSize) {
      std::cerr << "zelkor: image " << drive->imageIndex + 1 << " has " << slot.length
                << " bytes, too short to be unscrambled (at least " << image::kMinScrambledImageSize
                << "); no drive was written\n";
      if (!s.SilentSwitch) {
        Box(text::kImageTooShort(s.LanguageCode), {}, ui::BoxType::Error, ui::BoxButtons::Ok);
      }
      End(true);
      return true;
    }
  }
  return false;
}

bool TZelkorMain::AskRefusal(std::uint8_t startAnswer, bool* skip) {
  const image::OptionSettings& s = settings_;
  std::uint8_t answer = startAnswer;
  if (s.Unattended) ArmAutoClose("Warning");
  auto dialog = ui::makeForm<dialogs::TShowMsg>(this);
  dialog->setAnswer(&answer);
  dialog->ApplyLanguage(s.LanguageCode, s.EditionMode);
  dialog->showModal();
  if (answer != 0) return true;
  if (skip != nullptr && s.Unattended) {
    *skip = true;
    return true;
  }
  ApplicationTerminate();
  return false;
}

bool TZelkorMain::ChooseInteractive() {
  const image::OptionSettings& s = settings_;
  selectedCount = 0;
  const int item = cboDrives.itemIndex();
  if (item < 0 || item >= static_cast<int>(ComboDriveMap.size())) return false;
  const std::uint32_t key = ComboDriveMap[std::size_t(item)];
  const atapi::DriveRecord* drive = EngineDrive(key);
  if (drive == nullptr) return false;

  const bool refused =
      (drive->latestFlag && s.RefuseNewerFirmware) || (drive->sameFlag && s.RefuseSameVersion);
  if (refused) {
    if (s.EditionMode == 1) {
      auto dialog = ui::makeForm<dialogs::TMostUpdate>(this);
      dialog->ApplyLanguage(s.LanguageCode);
      dialog->showModal();
      ApplicationTerminate();
      return false;
    }
    if (!AskRefusal(0, nullptr)) return false;
  }
  selectedCount = 1;
  if (SingleDriveEngine()) {
    SelectInEngine(key);
    return SingleEngineDrive() != nullptr;
  }
  return PrepareDevice(0, static_cast<int>(key));
}

const atapi::DriveRecord* TZelkorMain::SingleEngineDrive() {
  if (mtkDriver) return mtkDriver->SelectedRecord();
  if (serialDriver) return serialDriver->SelectedDrive();
  return nullptr;
}

bool TZelkorMain::ChooseSingleDrive() {
  const image::OptionSettings& s = settings_;
  for (int i = 0; i < EngineDriveCount(); ++i) {
    const atapi::DriveRecord* drive = EngineDriveAt(i);
    if (drive == nullptr) continue;
    const bool refused =
        (drive->latestFlag && s.RefuseNewerFirmware) || (drive->sameFlag && s.RefuseSameVersion);
    if (refused && !AskRefusal(s.Unattended ? 1 : 0, nullptr)) return false;
    if (!(drive->present && drive->matched)) continue;
    // These engines flash one drive a run: the first admitted one.
    selectedCount = 1;
    SelectInEngine(EngineKey(i, *drive));
    lblOldFW.setCaption(drive->revision);
    break;
  }
  return true;
}

bool TZelkorMain::ChooseAutomatic() {
  const image::OptionSettings& s = settings_;
  selectedCount = 0;
  cmdUpdate.setEnabled(false);
  if (SingleDriveEngine()) return ChooseSingleDrive();
  const int count = EngineDriveCount();
  for (int i = 0; i < count && selectedCount < kMaxChosenDrives; ++i) {
    const atapi::DriveRecord* drive = EngineDriveAt(i);
    if (drive == nullptr) continue;
    if (s.Unattended && !s.RefuseNewerFirmware && drive->newerFlag) continue;
    const bool refused =
        (drive->latestFlag && s.RefuseNewerFirmware) || (drive->sameFlag && s.RefuseSameVersion);
    if (refused && !s.SilentSwitch) {
      bool skip = false;
      if (!AskRefusal(0, &skip)) return false;
      if (skip) continue;
    }
    if (!(drive->present && drive->matched)) continue;
    if (s.SkipSameVersionInAutoStart && drive->sameFlag) continue;
    const std::string revision = s.ConstraintLongForm ? drive->longRevision : drive->revision;
    if (!PrepareDevice(selectedCount++, i)) return false;
    lblOldFW.setCaption(revision);
  }
  return true;
}

bool TZelkorMain::PrepareDevice(int k, int driveIndex) {
  const atapi::DeviceServices services =
      atapi::DeviceServices::Of(machine_, [](const std::string& text, const std::string& caption) {
        App().messageBox(text, caption, ui::BoxType::Error, ui::BoxButtons::Ok);
      });
  auto& device = driveDevices[std::size_t(k)];
  device = settings_.ConstraintLongForm ? std::make_unique<atapi::AtapiDevice>(services, 1)
                                        : std::make_unique<atapi::AtapiDevice>(services);
  device->SetBlockSize(settings_.TransferBlockSize);
  // The new device enumerates afresh: select the chosen drive where it is now, never whatever
  // drive took its index.
  const atapi::DriveRecord* chosen = EngineDriveAt(driveIndex);
  for (int i = 0; chosen != nullptr && i < device->DriveCount(); ++i) {
    const atapi::DriveRecord* candidate = device->DriveAt(i);
    if (candidate != nullptr && atapi::SameDrive(*candidate, *chosen)) {
      device->SelectDrive(i);
      break;
    }
  }
  return true;
}

TZelkorMain::Preparation TZelkorMain::PrepareByEdition(atapi::AtapiDevice& device,
                                                       std::int32_t slot) {
  const image::OptionSettings& s = settings_;
  switch (s.EditionMode) {
    case 0:
    case 2:
    case 3:
    case 5:
      if (s.CheckDiscAndTray && !DiscAndTrayLoop(device)) return Preparation::Failed;
      return Preparation::Ready;
    case 1:
    case 8: {
      if (!s.AutoStart) {
        std::uint8_t answer = 0;
        auto confirm = ui::makeForm<dialogs::TUpdateCfm>(this);
        confirm->setAnswer(&answer);
        confirm->ApplyLanguage(s.LanguageCode);
        const atapi::DriveRecord* shown = scanDevice ? scanDevice->CurrentDrive() : nullptr;
        if (shown != nullptr) {
          confirm->lblOldFW.setCaption(s.ConstraintLongForm ? shown->longRevision
                                                            : shown->revision);
        }
        confirm->lblNewFW.setCaption(image::NewRevision(area_, slot + 1, s.ConstraintLongForm));
        confirm->showModal();
        if (answer == 0) {
          ApplicationTerminate();
          return Preparation::Declined;
        }
      }
      if (s.CheckDiscAndTray) {
        device.WaitReady(kReadySeconds);
        if (!device.IsNoMedium()) {
          if (s.AutoStart) {
            device.EjectTray();
          } else {
            std::uint8_t answer = 1;
            auto eject = ui::makeForm<dialogs::TEjectDisc>(this);
            eject->setAnswer(&answer);
            eject->ApplyLanguage(s.LanguageCode);
            eject->showModal();
            if (answer != 0) {
              device.WaitReady(kReadySeconds);
              device.EjectTray();
            }
          }
        }
      }
      return Preparation::Ready;
    }
    default:
      return Preparation::Ready;
  }
}

bool TZelkorMain::DiscAndTrayLoop(atapi::AtapiDevice& device) {
  const std::int32_t language = settings_.LanguageCode;
  auto status = [&](const Localized& text) {
    SetStatus(text(language));
    App().processMessages();
  };
  // Only a person can take a disc out. A box that closed without one (no input left, closed
  // by the program) or a disc still there after many rounds ends the preparation of this
  // drive instead of asking forever; a drive with a disc that will not come out might be one
  // that no longer answers at all.
  int rounds = 0;
  auto warn = [&](std::string_view text) {
    Box(text, {}, ui::BoxType::Warning, ui::BoxButtons::Ok);
    const std::string& source = App().lastBoxSource();
    return source == "answers" || source == "user";
  };
  status(text::kCheckDiscAndTray);
  while (true) {
    const bool noDisc = device.IsNoMedium() != 0;
    if (noDisc && !device.IsTrayOpen()) return true;
    if (++rounds > kDiscAndTrayRounds) {
      std::cerr << "zelkor: the drive still holds a disc or its tray is open after "
                << kDiscAndTrayRounds << " attempts; it is not updated\n";
      return false;
    }
    if (!noDisc) {
      status(text::kTrayOut);
      device.EjectTray();
      device.WaitReady(kReadySeconds);
      const bool answered = device.LastSenseIs(kNotReady, kMediumNotPresent)
                                ? warn(text::kRemoveDisc(language))
                                : warn(text::kCannotEject(language));
      if (!answered) return false;
    }
    status(text::kTrayIn);
    device.LoadTray();
    status(text::kWaitingReady);
    device.WaitReady(kReadySeconds);
    if (device.IsTrayOpen() && !warn(text::kPushTrayIn(language))) return false;
  }
}

void TZelkorMain::FinalPreparation(atapi::AtapiDevice& device) {
  // A disc still being formatted in the background is closed first, or the drive stays busy.
  if (!device.IsNoMedium() && device.ReadDiscStatus() == kFormatInProgress) {
    device.CloseSession(0, 0, 0, 0);
    for (int again = 0;
         again < kCloseSessionRetries && device.ReadDiscStatus() == kFormatInProgress; ++again) {
      device.CloseSession(0, 0, 0, 0);
    }
  }
  device.StopDisc();
}

flash::_STRUCT_THREAD_PARAMETER TZelkorMain::WorkerRecord(int k, std::int32_t slotIndex) {
  const image::OptionSettings& s = settings_;
  const image::ImageSlot slot = image::ImageLocation(area_, slotIndex + 1);
  std::vector<std::uint8_t>& buffer = imageBuffers[std::size_t(k)];
  buffer.assign(slot.data, slot.data + slot.length);

  flash::_STRUCT_THREAD_PARAMETER record;
  record.imageBuffer = buffer.data();
  record.keyBlock = slot.keyBlock;
  record.revisionSum = image::RevisionSum(slot.newRevision);
  record.imageSize = static_cast<std::int32_t>(slot.length);
  record.transferOption = s.TransferOption;
  record.markedBanner = s.MarkedBanner;
  record.externalImage = s.ExternalImageLoaded;
  record.owner = this;
  record.verifyAfterFlash = s.VerifyAfterFlash;
  record.trayCycleCount = s.TrayCycleCount;
  return record;
}

bool TZelkorMain::ClaimDrive(int k, const atapi::DriveRecord& drive) {
  // Drives reached through ASPI have no device of their own to claim.
  if (drive.viaAspi || drive.rootPath.empty()) return true;
  platform::ClaimResult result = machine_.driveClaims().claim(drive.rootPath);
  if (!result.claim) {
    std::cerr << "zelkor: drive " << drive.rootPath
              << (result.osError == platform::kErrorDriveBusy
                      ? " is in use by another program"
                      : " cannot be opened for itself alone")
              << " (system error " << result.osError << "); it was not touched\n";
    return false;
  }
  if (!result.note.empty()) {
    std::cerr << "zelkor: drive " << drive.rootPath << ": " << result.note << '\n';
  }
  claims_[std::size_t(k)] = std::move(result.claim);
  return true;
}

void TZelkorMain::KeepMachineUp() {
  if (inhibitor_) return;
  std::string problem;
  inhibitor_ = machine_.shutdownInhibitor().take(
      "Zelkor", "A CD/DVD drive's firmware is being updated", &problem);
  if (!inhibitor_) {
    std::cerr << "zelkor: the system is not kept from shutting down or sleeping during the flash: "
              << problem << '\n';
  }
}

void TZelkorMain::LaunchWorker(int k, const flash::_STRUCT_THREAD_PARAMETER& record) {
  KeepMachineUp();
  auto* worker = new flash::Parser(record, machine_.clock());
  workers[std::size_t(k)] = worker;
  worker->onTerminate = [this, k](ui::Object& sender) {
    WorkerFinished(k, static_cast<const ui::Thread&>(sender));
  };
  driveProgress[std::size_t(k)] = DriveProgress::Flashing;
  ++runningWorkers;
  worker->start();
}

void TZelkorMain::StartWorker(int k, std::int32_t slotIndex) {
  flash::_STRUCT_THREAD_PARAMETER record = WorkerRecord(k, slotIndex);
  record.atapiDevice = driveDevices[std::size_t(k)].get();
  LaunchWorker(k, record);
}

void TZelkorMain::StartSingleEngineWorker(std::int32_t slotIndex) {
  // Both engines report their own progress; the port-level engine writes the image as it is
  // stored, the kernel-driver engine gets it unscrambled by the worker.
  flash::_STRUCT_THREAD_PARAMETER record = WorkerRecord(0, slotIndex);
  record.mtkParameter.progressCallback = WindowProgress;
  record.mtkParameter.messageCallback = WindowMessage;
  if (mtkDriver) {
    record.mtkDriver = mtkDriver.get();
    record.useKernelDriver = 1;
    record.mtkParameter.data = record.imageBuffer;
    record.mtkParameter.size = static_cast<std::uint32_t>(record.imageSize);
    record.mtkParameter.primaryMode = 1;
  } else {
    record.serialDriver = serialDriver.get();
    record.usePortDriver = 1;
  }
  LaunchWorker(0, record);
}

}  // namespace zelkor::app
