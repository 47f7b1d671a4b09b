// The drive list: one line per drive of the engine in use, the map from list lines to the
// engine's drives, the default selection, and the labels that follow the selection.
#include <cstdio>

#include "app/texts.h"
#include "app/zelkor_main.h"
#include "atapi/match_inputs_from_image.h"
#include "image/image_location.h"

namespace zelkor::app {

namespace {

// The root as the list shows it: a drive-letter root by its two characters ("D:"), any other
// root (a Linux device name such as "sr0") whole, so that the user can tell the drives apart.
std::string RootField(const std::string& root) {
  if (root.size() >= 2 && root[1] == ':') return root.substr(0, 2);
  return root.substr(0, atapi::kRootPathChars);
}

}  // namespace

int TZelkorMain::EngineDriveCount() {
  if (mtkDriver) return mtkDriver->PresentCount();
  if (serialDriver) return serialDriver->DriveCount();
  return scanDevice ? scanDevice->DriveCount() : 0;
}

atapi::DriveRecord* TZelkorMain::EngineDriveAt(int index) {
  if (mtkDriver) return mtkDriver->PresentRecordAt(index);
  if (serialDriver) return serialDriver->GetDrive(index);
  return scanDevice ? scanDevice->DriveAt(index) : nullptr;
}

atapi::DriveRecord* TZelkorMain::EngineDrive(std::uint32_t key) {
  if (mtkDriver) return mtkDriver->SlotRecord(static_cast<int>(key));
  return EngineDriveAt(static_cast<int>(key));
}

std::uint32_t TZelkorMain::EngineKey(int index, const atapi::DriveRecord& record) const {
  // The kernel-driver engine keeps the channel and the device of a slot in these two fields.
  if (mtkDriver) return static_cast<std::uint32_t>(record.hostAdapter * 2 + record.target);
  return static_cast<std::uint32_t>(index);
}

void TZelkorMain::SelectInEngine(std::uint32_t key) {
  if (mtkDriver) mtkDriver->SelectSlot(static_cast<int>(key));
  if (serialDriver) serialDriver->SelectDrive(static_cast<int>(key));
  if (scanDevice) scanDevice->SelectDrive(static_cast<int>(key));
}

std::string TZelkorMain::LineFor(const atapi::DriveRecord& record, std::uint32_t) const {
  char line[128];
  if (serialDriver) {
    // Where the drive sits on the ports: command-block base and select byte.
    std::snprintf(line, sizeof line, "[%04X/%02X] %.28s", record.ioBase,
                  record.lun != 0 ? portio::kSelectSlave : portio::kSelectMaster,
                  record.vendorProduct.c_str());
    return line;
  }
  const bool longForm = settings_.ConstraintLongForm && !mtkDriver;
  const std::string& revision = longForm ? record.longRevision : record.revision;
  std::snprintf(line, sizeof line, longForm ? "%2d-%d-%d-%d %s%24s %8s" : "%2d-%d-%d-%d %s%24s %4s",
                record.hostAdapter, record.pathId, record.target, record.lun,
                RootField(record.rootPath).c_str(), record.vendorProduct.c_str(), revision.c_str());
  return line;
}

void TZelkorMain::RebuildDriveList() {
  cboDrives.clear();
  DrivesText.clear();
  atapi::MatchDrives(atapi::MatchInputsFrom(area_, settings_), scanDevice.get(), serialDriver.get(),
                     mtkDriver.get());

  const int count = EngineDriveCount();
  for (int i = 0; i < count; ++i) {
    atapi::DriveRecord* record = EngineDriveAt(i);
    if (record == nullptr) continue;
    if (settings_.ListMatchedOnly && !(record->present && record->matched)) continue;
    if (!record->rootPath.empty() && record->rootPath.front() == '0') record->rootPath[0] = ' ';
    const std::uint32_t key = EngineKey(i, *record);
    const std::string line = LineFor(*record, key);
    DrivesText += line + "\n";
    const int item = cboDrives.itemCount();
    cboDrives.addItem(line);
    if (item < static_cast<int>(ComboDriveMap.size())) ComboDriveMap[std::size_t(item)] = key;
  }

  if (cboDrives.itemCount() == 0) return;
  cboDrives.setItemIndex(0);
  const int items = std::min(cboDrives.itemCount(), static_cast<int>(ComboDriveMap.size()));
  for (int n = 0; n < items; ++n) {
    const atapi::DriveRecord* record = EngineDrive(ComboDriveMap[std::size_t(n)]);
    // The last eligible line wins.
    if (record && record->present && record->matched) cboDrives.setItemIndex(n);
  }
}

void TZelkorMain::cboDrivesChange() {
  const int n = cboDrives.itemIndex();
  if (n < 0 || n >= static_cast<int>(ComboDriveMap.size())) return;
  const std::uint32_t key = ComboDriveMap[std::size_t(n)];
  SelectInEngine(key);
  const atapi::DriveRecord* record = EngineDrive(key);
  if (record == nullptr) return;

  const std::int32_t language = settings_.LanguageCode;
  const bool startEdition = settings_.EditionMode == 3 || settings_.EditionMode == 5;
  if (!record->matched || (startEdition && (record->latestFlag == 1 || record->sameFlag == 1))) {
    cmdUpdate.setEnabled(false);
    lblNewFW.setVisible(false);
    lblOldFW.setVisible(false);
    lblTo.setVisible(false);
    lblUpdateMsg.setCaption(record->matched ? std::string(text::kAlreadyLatest)
                                            : text::kNotAllowed(language));
    lblUpdateMsg.editFont([](ui::Font& f) { f.color = ui::clMaroon; });
    return;
  }
  cmdUpdate.setEnabled(true);
  lblNewFW.setVisible(true);
  lblOldFW.setVisible(true);
  lblTo.setVisible(true);
  lblUpdateMsg.setCaption(text::kItWillBeUpdated(language));
  lblUpdateMsg.editFont([](ui::Font& f) { f.color = ui::clBlack; });
  lblTo.editFont([](ui::Font& f) { f.color = ui::clBlack; });
  if (record->imageIndex >= 0 && record->imageIndex < image::kMaxImages) {
    lblNewFW.setCaption(area_.text(image::ImageRevisionField(record->imageIndex + 1)).substr(0, 7));
  }
  lblOldFW.setCaption(settings_.ConstraintLongForm && !settings_.UseKernelDriver
                          ? record->longRevision
                          : record->revision);
}

}  // namespace zelkor::app
