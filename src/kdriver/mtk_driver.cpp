#include "kdriver/mtk_driver.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "kdriver/kernel_driver_files.h"
#include "platform/file_install.h"
#include "sys/hi_timer.h"

namespace zelkor::kdriver {

namespace {

constexpr int kOpenAttempts = 5;
constexpr double kOpenPauseMs = 1000;
constexpr int kStatusPolls = 101;
constexpr double kStatusPauseMs = 3;

std::string Trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t first = 0;
  while (first < text.size() && blank(text[first])) ++first;
  return text.substr(first);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '\\') return directory + name;
  return directory + "\\" + name;
}

// Characters of a fixed field, up to its first NUL.
std::string FieldText(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    if (b == 0) break;
    text += char(b);
  }
  return text;
}

}  // namespace

const char* FlashResultText(std::uint8_t flashResult) {
  switch (flashResult) {
    case kFlashDone:
      return "the flash succeeded";
    case kFlashReadFailed:
      return "the drive's flash could not be read (code 8)";
    case kFlashWriteFailed:
      return "a block could not be written; the drive's flash is only partly written (code 9)";
    case kFlashEraseFailed:
      return "the drive's flash could not be erased (code 10)";
    case kFlashVerifyFailed:
      return "a written block read back wrong; the drive's flash is only partly written (code 11)";
    case kFlashNoChip:
      return "the drive's flash chip was not recognised; its firmware is unchanged (code 13)";
    case kFlashPreserveBeyondChip:
      return "the range to keep reaches past the flash chip; its firmware is unchanged (code 17)";
    case kFlashImageBeyondChip:
      return "the image is larger than the drive's flash chip; its firmware is unchanged (code "
             "18)";
    default:
      return "the flash failed";
  }
}

MtkDriver::MtkDriver(platform::Platform& machine)
    : machine_(&machine), osInfo_(machine.systemFacts()), nt_(osInfo_.IsNT()) {}

MtkDriver::~MtkDriver() = default;

void MtkDriver::Say(const char* text) const {
  if (messageCallback) messageCallback(text);
}

void MtkDriver::WaitMilliseconds(double milliseconds) const {
  sys::HiTimer(machine_->clock()).WaitMilliseconds(milliseconds);
}

bool MtkDriver::Send(Request request, std::span<const std::uint8_t> in,
                     std::span<std::uint8_t> out) {
  if (!channel_) return false;
  const RequestInfo& info = InfoOf(request);
  const std::uint32_t code = CodeOf(request, nt_ != 0);
  if (code == kNoCode) return false;
  std::uint32_t returned = 0;
  if (!channel_->request(code, in, out, returned)) return false;
  return Succeeded(info, out);
}

bool MtkDriver::SendVerdictOnly(Request request) {
  std::array<std::uint8_t, kVerdictSize> verdict{};
  return Send(request, {}, verdict);
}

// ---- Installing and opening -----------------------------------------------------------------

platform::FileInstall MtkDriver::DriverInstall() const {
  const platform::KernelDriverAccess& access = machine_->kernelDriver();
  return platform::DecideFileInstall(access.needsInstalledFiles(), CarriesRealDriverFile(nt_ != 0),
                                     access.takesStandInFiles());
}

void MtkDriver::InstallKernelDriver() {
  // Where no such driver exists (Linux) nothing is written: the open attempts fail and say so.
  // A build without the real driver file writes nothing either: the stand-in must never become
  // a kernel service of a real system, so only a driver installed already can be opened.
  if (DriverInstall() != platform::FileInstall::CarriedFiles) {
    if (OpenKernelDriver()) EnumerateDrives();
    return;
  }
  platform::SystemStore& store = machine_->store();
  systemPath_.clear();
  // The system has no separate Windows directory to ask for here; the root of drive C stands
  // in for both fallbacks.
  tempDirectory_ = Trimmed(store.tempDirectory());
  if (tempDirectory_.empty()) tempDirectory_ = "C:\\";

  const bool nt = nt_ != 0;
  const std::span<const std::uint8_t> block = nt ? NtDriverBlock() : VxdDriverBlock();
  tempDriverFile_ = JoinPath(tempDirectory_, nt ? kNtDriverFileName : kVxdDriverFileName);
  systemPath_ = store.systemDirectory();
  targetPath_ = systemPath_ + (nt ? "\\DRIVERS\\MTK.SYS" : "\\MTKVXD.VXD");

  std::error_code error;
  const std::filesystem::path temp = store.hostPath(tempDriverFile_);
  std::filesystem::create_directories(temp.parent_path(), error);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
  }
  // The target is replaced whatever it holds. The store has no file attributes of its own: the
  // read-only attribute is the host file's lack of write permission.
  const std::filesystem::path target = store.hostPath(targetPath_);
  if (std::filesystem::exists(target, error)) {
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove(target, error);
  }
  std::filesystem::create_directories(target.parent_path(), error);
  std::filesystem::copy_file(temp, target, std::filesystem::copy_options::overwrite_existing,
                             error);

  if (OpenKernelDriver()) EnumerateDrives();
}

bool MtkDriver::OpenKernelDriver() {
  platform::KernelDriverAccess& access = machine_->kernelDriver();
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    int osError = 0;
    if (nt_) {
      // The service is registered only for a driver file this program installed; an installed
      // driver's own service is only started.
      if (DriverInstall() == platform::FileInstall::CarriedFiles) (void)InstallDriverService();
      (void)StartDriverService();
      // The system's "scsiN:" channel devices are opened and kept by the driver's own tools;
      // nothing is ever sent through them, and the machine offers no DOS device names to find
      // them by, so they are left out.
      channel_ = access.open(kNtDeviceName, osError);
      if (!channel_) lastOsError = std::uint32_t(osError);
      // The CD-ROM devices are stopped and started through the system's device functions.
      setupFunctions_ = machine_->deviceManager().available();
      if (channel_ && setupFunctions_) return true;
    } else {
      channel_ = access.open(kVxdDeviceName, osError);
      if (channel_) return true;
      lastOsError = std::uint32_t(osError);
    }
    if (attempt < kOpenAttempts) WaitMilliseconds(kOpenPauseMs);
  }
  return false;
}

bool MtkDriver::InstallDriverService() {
  platform::SystemStore& store = machine_->store();
  if (!store.serviceManagerAvailable()) return false;
  platform::ServiceEntry entry;
  entry.name = kServiceName;
  entry.displayName = kServiceDisplayName;
  entry.binaryPath = kServiceBinary;
  entry.startType = platform::ServiceStartType::OnDemand;
  entry.errorControl = 0;
  if (store.createService(entry)) return true;
  if (!store.findService(kServiceName)) return false;
  // An existing service is stopped and created again. The store cannot delete a service, so
  // the second creation finds the old entry, which stays as it was registered.
  (void)store.stopService(kServiceName);
  return store.createService(entry);
}

bool MtkDriver::StartDriverService() {
  platform::SystemStore& store = machine_->store();
  if (!store.serviceManagerAvailable()) return false;
  if (!store.findService(kServiceName)) return false;
  (void)store.startService(kServiceName);
  return true;
}

// ---- Settings -------------------------------------------------------------------------------

void MtkDriver::ApplyFlashSettings(const flash::_MTKFLASH_PARAMETER& parameter) {
  operationMode_ = parameter.primaryMode != 0 ? kModeWriteImage : kModeReadToFile;
  imageSize_ = parameter.size;
  dumpFileName_ = parameter.text;
  for (std::size_t k = 0; k < kImageChunks; ++k) {
    chunks_[k] = parameter.data ? parameter.data + k * kChunkSize : nullptr;
  }
  preserveFlag_ = parameter.preserveFlag;
  preserveStart_ = parameter.preserveStart;
  preserveLength_ = std::uint32_t(parameter.preserveLength);
  progressCallback = parameter.progressCallback;
  messageCallback = parameter.messageCallback;
}

// ---- Drives ---------------------------------------------------------------------------------

bool MtkDriver::SelectWithCompletion(std::uint16_t ioBase, std::uint8_t select) {
  if (!channel_) return false;
  const auto in = WordsRecord<4>({ioBase, select, 1, 0});
  std::array<std::uint8_t, kVerdictSize> verdict{};
  (void)Send(Request::SelectDrive, in, verdict);
  // The block goes to the driver and comes back: a flag or kind left from the previous slot
  // must not pass for this slot's answer.
  status_.fill(0);
  return Retry(kStatusPolls, kStatusPauseMs, [&] {
    const std::array<std::uint8_t, kStatusBlockSize> sent = status_;
    if (!Send(Request::PollStatus, sent, status_)) return false;
    return WordAt(status_, kStatusDoneOffset) != 0;
  });
}

void MtkDriver::FillRecord(int slot) {
  const std::span<const std::uint8_t> status(status_);
  const std::string ident = FieldText(status.subspan(kStatusIdentOffset, kStatusIdentChars));
  const std::string revision = FieldText(status.subspan(kStatusRevisionOffset, 4));
  present_[std::size_t(slot)] = 1;
  slotIdent_[std::size_t(slot)] = ident;
  slotRevision_[std::size_t(slot)] = revision;
  atapi::DriveRecord& record = records_[std::size_t(slot)];
  record = {};
  record.vendorProduct = ident;
  record.vendor = FieldText(status.subspan(kStatusIdentOffset, atapi::kVendorChars));
  record.product =
      FieldText(status.subspan(kStatusIdentOffset + atapi::kVendorChars, atapi::kProductChars));
  record.revision = revision;
  record.hostAdapter = std::int16_t(slot / 2);
  record.target = std::int16_t(slot % 2);
  record.lun = 0;
  record.pathId = 0;
  record.present = 1;
}

void MtkDriver::EnumerateDrives() {
  present_ = {};
  slotIdent_ = {};
  slotRevision_ = {};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const SlotPlace& place = kSlots[std::size_t(slot)];
    if (SelectWithCompletion(place.ioBase, place.select) &&
        WordAt(status_, kStatusKindOffset) == kAtapiDeviceKind) {
      FillRecord(slot);
    }
  }
}

bool MtkDriver::SelectSlot(int slot) {
  if (slot < 0 || slot >= kSlotCount) return false;
  selectedSlot_ = slot;
  ioBase_ = kSlots[std::size_t(slot)].ioBase;
  select_ = kSlots[std::size_t(slot)].select;
  const int partner = slot % 2 == 0 ? slot + 1 : slot - 1;
  const std::uint32_t partnerFlag = present_[std::size_t(partner)] ? 1 : 0;
  const auto in = WordsRecord<4>({ioBase_, select_, 1, partnerFlag});
  std::array<std::uint8_t, kVerdictSize> verdict{};
  return Send(Request::SelectDrive, in, verdict);
}

void MtkDriver::ReidentifySelected() {
  if (SelectWithCompletion(ioBase_, select_) &&
      WordAt(status_, kStatusKindOffset) == kAtapiDeviceKind) {
    FillRecord(selectedSlot_);
  }
}

int MtkDriver::PresentCount() const {
  return int(std::count(present_.begin(), present_.end(), std::uint8_t{1}));
}

atapi::DriveRecord* MtkDriver::SlotRecord(int slot) {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  return &records_[std::size_t(slot)];
}

atapi::DriveRecord* MtkDriver::SelectedRecord() {
  return SlotRecord(selectedSlot_);
}

atapi::DriveRecord* MtkDriver::PresentRecordAt(int n) {
  if (n < 0) return nullptr;
  for (atapi::DriveRecord& record : records_) {
    if (record.present != 1) continue;
    if (n == 0) return &record;
    --n;
  }
  return nullptr;
}

// ---- PCI configuration space ----------------------------------------------------------------

std::optional<std::uint32_t> MtkDriver::ReadPciConfig(std::uint32_t address) {
  if (nt_) {
    std::array<std::uint8_t, 4> ignored{};
    std::array<std::uint8_t, 4> value{};
    if (!Send(Request::PortWrite, WordsRecord<4>({kPciAddressPort, address, 3, 0}), ignored) ||
        !Send(Request::PortRead, WordsRecord<4>({kPciDataPort, 0, 3, 0}), value)) {
      return std::nullopt;
    }
    return WordAt(value, 0);
  }
  const auto in = WordsRecord<2>({address, 0});
  std::array<std::uint8_t, kPairRecordSize> out = in;
  if (!Send(Request::PciRead, in, out)) return std::nullopt;
  return WordAt(out, 4);
}

bool MtkDriver::WritePciConfig(std::uint32_t address, std::uint32_t value) {
  if (nt_) {
    std::array<std::uint8_t, 4> ignored{};
    return Send(Request::PortWrite, WordsRecord<4>({kPciAddressPort, address, 3, 0}), ignored) &&
           Send(Request::PortWrite, WordsRecord<4>({kPciDataPort, value, 3, 0}), ignored);
  }
  return Send(Request::PciWrite, WordsRecord<2>({address, value}), {});
}

}  // namespace zelkor::kdriver
