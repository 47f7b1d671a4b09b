// Construction, transport choice, enumeration, identification and the command transport.
#include "atapi/atapi_device.h"

#include <algorithm>
#include <new>

#include "atapi/bytes.h"
#include "atapi/drive_protocol.h"

namespace zelkor::atapi {

using platform::DataDirection;

// The services hold pointers to the platform's clock, facts and drive list, so the platform must
// outlive every device built from them. aspi may be null, which leaves ASPI unusable.
DeviceServices DeviceServices::Of(platform::Platform& platform, ErrorNotice showError) {
  DeviceServices services;
  services.clock = &platform.clock();
  services.facts = &platform.systemFacts();
  services.drives = &platform.opticalDrives();
  services.aspi = platform.aspi();
  services.showError = std::move(showError);
  return services;
}

// A device built this way never reads extended revisions.
AtapiDevice::AtapiDevice(const DeviceServices& services) : AtapiDevice(services, 0) {}

// Order matters here. The buffers exist before ChooseTransport, and longRevisionMode is set before
// Enumerate, whose identification reads it. Only the value 1 turns extended revisions on.
AtapiDevice::AtapiDevice(const DeviceServices& services, int longRevision)
    : waitTimer(*services.clock),
      commandTimer(*services.clock),
      services_(services),
      osInfo(*services.facts) {
  // A buffer that cannot be had has capacity 0; every transfer through it is then refused.
  try {
    inBuffer.assign(kTransferBufferSize, 0);
  } catch (const std::bad_alloc&) {
    inBuffer.clear();
  }
  try {
    outBuffer.assign(kTransferBufferSize, 0);
  } catch (const std::bad_alloc&) {
    outBuffer.clear();
  }
  ChooseTransport();
  longRevisionMode = longRevision == 1 ? 1 : 0;
  Enumerate();
}

// The drive is closed first so its pass-through handle is released before the ASPI layer is
// unloaded.
AtapiDevice::~AtapiDevice() {
  CloseDrive();
  UnloadAspi();
}

// ---------------------------------------------------------------------------------------------
// Transport choice

void AtapiDevice::ChooseTransport() {
  // On the NT family the probe decides whether ASPI is available; on 9x it is assumed. If LoadAspi
  // then fails, useAspi stays 1 with aspiLoaded false. EnumerateAspi then finds nothing, and on NT
  // Enumerate falls back to the pass-through, because one CD-ROM letter already outnumbers zero
  // drives.
  const bool preferred = services_.aspiPreferred;
  aspiAvailable = osInfo.IsNT() ? (ProbeAspi() ? 1 : 0) : 1;
  useAspi = (aspiAvailable && preferred) ? 1 : 0;
  // The 9x family has no pass-through of its own: ASPI it is, whatever the probe said.
  if (!osInfo.IsNT()) useAspi = 1;
  if (useAspi) LoadAspi();
}

// Loads the layer only to test it and always unloads it, even when a call throws. Success needs
// both entry points and a support status of complete in bits 8 to 15.
bool AtapiDevice::ProbeAspi() {
  platform::AspiLayer* aspi = services_.aspi;
  if (!aspi) return false;
  try {
    if (!aspi->load()) return false;
    bool ok = false;
    if (aspi->hasSupportInfo() && aspi->hasSendCommand()) {
      ok = ((aspi->supportInfo() >> 8) & 0xFF) == platform::aspi::kComplete;
    }
    aspi->unload();
    return ok;
  } catch (...) {
    aspi->unload();
    return false;
  }
}

// Unlike the probe, a successful load stays loaded until UnloadAspi. Each failure is shown through
// showError when one was given, silently otherwise, and leaves aspiLoaded false.
void AtapiDevice::LoadAspi() {
  platform::AspiLayer* aspi = services_.aspi;
  auto show = [this](const std::string& text, const std::string& caption) {
    if (services_.showError) services_.showError(text, caption);
  };
  if (!aspi || !aspi->load()) {
    show("LoadLibrary:\nWNASPI32.DLL not found.", "Error FS 002");
    return;
  }
  if (!aspi->hasSupportInfo()) {
    show("GetProcAddress:\nGetASPI32SupportInfo not fount.", "Error FS 003");
    aspi->unload();
    return;
  }
  if (!aspi->hasSendCommand()) {
    show("GetProcAddress:\npfnSendASPI32Command not found.", "Error FS 004");
    aspi->unload();
    return;
  }
  std::uint32_t status = 0;
  try {
    status = (aspi->supportInfo() >> 8) & 0xFF;
  } catch (...) {
    status = 0;  // a manager that faults is reported like any other initialisation error
  }
  if (status == platform::aspi::kComplete) {
    aspiLoaded = true;
    return;
  }
  const char* text = "Error initializing ASPI.";
  if (status == platform::aspi::kOldManager) text = "Old ASPI manager.";
  if (status == platform::aspi::kRealModeUnsupported) {
    text = "ASPI for Windows does not support real mode.";
  }
  if (status == platform::aspi::kNoManager) text = "Could not find the ASPI manager.";
  show(text, "GetASPISupportInfo:");
  aspi->unload();
}

// Unloads only a layer this device loaded; a second call does nothing more.
void AtapiDevice::UnloadAspi() {
  if (aspiLoaded && services_.aspi) services_.aspi->unload();
  aspiLoaded = false;
}

// ---------------------------------------------------------------------------------------------
// Enumeration

void AtapiDevice::Enumerate() {
  // The loop runs at most twice, because the second pass has useAspi 0 and the fallback test
  // cannot fire again. For example, on NT with two CD-ROM letters and ASPI seeing one drive, the
  // table is cleared and rebuilt through the pass-through.
  for (;;) {
    drives.fill(DriveRecord{});
    driveCount = 0;
    if (useAspi) {
      EnumerateAspi();
    } else {
      EnumerateSpti();
    }
    for (DriveRecord& record : drives) {
      if (!record.present) continue;
      ++driveCount;
      record.viaAspi = useAspi;
    }
    // An ASPI layer that sees fewer drives than the system has CD-ROM letters is missing some:
    // on the NT family the pass-through sees them all.
    if (useAspi && osInfo.IsNT() && CountCdromRoots() > driveCount) {
      useAspi = 0;
      UnloadAspi();
      continue;
    }
    break;
  }
  SortRecords();
  IdentifyAll();
}

// The adapter count comes from inquiring adapter 0. Targets 0 to 15 and LUNs 0 to 7 of each
// adapter are asked for their device type, and CD-ROM devices fill the table in the order found,
// up to kMaxDrives. A failing adapter inquiry ends the scan but keeps the records found so far.
void AtapiDevice::EnumerateAspi() {
  platform::AspiLayer* aspi = services_.aspi;
  if (!aspiLoaded || !aspi) return;
  std::uint8_t adapters = 0;
  if (aspi->inquireAdapter(0, adapters) != platform::aspi::kComplete) return;
  int slot = 0;
  for (int adapter = 0; adapter < adapters; ++adapter) {
    std::uint8_t ignored = 0;
    if (aspi->inquireAdapter(std::uint8_t(adapter), ignored) != platform::aspi::kComplete) return;
    for (int target = 0; target < 16; ++target) {
      for (int lun = 0; lun < 8; ++lun) {
        std::uint8_t type = 0xFF;
        const std::uint8_t status =
            aspi->deviceType(std::uint8_t(adapter), std::uint8_t(target), std::uint8_t(lun), type);
        if (status != platform::aspi::kComplete || type != platform::aspi::kCdRomDeviceType) {
          continue;
        }
        if (slot >= kMaxDrives) continue;  // the table is full; further devices are ignored
        DriveRecord& record = drives[std::size_t(slot++)];
        record.present = 1;
        record.hostAdapter = std::int16_t(adapter);
        record.target = std::int16_t(target);
        record.lun = std::int16_t(lun);
        record.pathId = 0;
      }
    }
  }
}

// Only roots the system calls CD-ROM take a slot. A root whose open fails, or whose address answer
// is marked invalid, keeps its rootPath but stays absent, and SortRecords drops it later.
// lastOsError holds the most recent open failure. Roots with no address query get adapters 2, 3
// and onward in order.
void AtapiDevice::EnumerateSpti() {
  platform::OpticalDrives& system = *services_.drives;
  const auto roots = system.logicalDriveRoots();
  if (!roots) return;
  int slot = 0;
  int madeUp = 0;
  for (const std::string& root : *roots) {
    if (slot >= kMaxDrives) break;
    if (system.driveType(root) != platform::DriveType::CdRom) continue;
    // The slot is consumed whether or not the drive turns out usable.
    DriveRecord& record = drives[std::size_t(slot++)];
    record.rootPath = root;
    record.viaAspi = 0;
    platform::OpenedDrive opened = system.open(root);
    if (!opened.handle) {
      lastOsError = static_cast<std::uint32_t>(opened.osError);
      continue;
    }
    const auto answer = opened.handle->queryAddress();
    if (answer) {
      if (answer->valid) {
        record.present = 1;
        record.hostAdapter = answer->address.portNumber;
        record.target = answer->address.targetId;
        record.lun = answer->address.lun;
        record.pathId = answer->address.pathId;
      }
    } else {
      // No address query for this drive: give it an adapter of its own after the real ones.
      record.present = 1;
      record.hostAdapter = std::int16_t(2 + madeUp++);
      record.target = 0;
      record.lun = 0;
      record.pathId = 0;
    }
  }
}

// Counts 0 when the roots cannot be listed.
int AtapiDevice::CountCdromRoots() const {
  const auto roots = services_.drives->logicalDriveRoots();
  if (!roots) return 0;
  return static_cast<int>(std::count_if(roots->begin(), roots->end(), [this](const auto& root) {
    return services_.drives->driveType(root) == platform::DriveType::CdRom;
  }));
}

// A selection sort on the key adapter*4096 + pathId*256 + target*16 + lun. Adapter 1, target 2,
// LUN 0 gives 4128 and sorts before adapter 2, target 0 at 8192. Ties go to the lower index.
// Present records end packed from index 0.
void AtapiDevice::SortRecords() {
  std::array<DriveRecord, kMaxDrives> sorted{};
  std::array<bool, kMaxDrives> taken{};
  int count = 0;
  while (count < kMaxDrives) {
    int best = -1;
    // Any record with adapter 16 or more has a key of at least 65536, is never picked and leaves
    // the table.
    int bestKey = 0xFFFF;  // keys of 0xFFFF and above are never picked
    for (int i = 0; i < kMaxDrives; ++i) {
      const DriveRecord& record = drives[std::size_t(i)];
      if (!record.present || taken[std::size_t(i)]) continue;
      const int key =
          record.hostAdapter * 4096 + record.pathId * 256 + record.target * 16 + record.lun;
      if (key < bestKey) {
        best = i;
        bestKey = key;
      }
    }
    if (best < 0) break;
    taken[std::size_t(best)] = true;
    sorted[std::size_t(count++)] = drives[std::size_t(best)];
  }
  drives = sorted;
  // Records the sort dropped are gone, so the count follows the packed table.
  driveCount = static_cast<std::uint16_t>(count);
}

// Each present drive is opened, cleared of pending unit attentions, given up to ten identification
// attempts and closed again. A drive that never answers keeps empty identity fields.
void AtapiDevice::IdentifyAll() {
  for (int i = 0; i < kMaxDrives; ++i) {
    if (!drives[std::size_t(i)].present) continue;
    SelectDrive(i);
    ClearUnitAttention();
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (Identify()) {
        CopyIdentity(drives[std::size_t(i)]);
        break;
      }
    }
    CloseDrive();
  }
}

// vendorProduct is the plain concatenation of vendor and product, with nothing between them.
void AtapiDevice::CopyIdentity(DriveRecord& record) const {
  record.vendor = identity.vendor;
  record.product = identity.product;
  record.revision = identity.revision;
  record.longRevision = identity.longRevision;
  record.vendorInfo = identity.vendorInfo;
  record.vendorProduct = identity.vendor + identity.product;
}

// The extended revision is read only in long-revision mode, and only kept if that command
// succeeds. Success needs a nonzero byte among bytes 8 to 31, so an inquiry that succeeds with an
// all-zero name still counts as failed.
std::uint8_t AtapiDevice::Identify() {
  identity = Identity{};
  if (longRevisionMode && ReadExtRevision()) {
    identity.longRevision = TextOf(std::span(inBuffer).first(kLongRevisionChars));
  }
  if (!Inquiry(0, 0, 0, 96, 0)) return 0;
  const std::span<const std::uint8_t> answer(inBuffer);
  identity.vendor = TextOf(answer.subspan(8, kVendorChars));
  identity.product = TextOf(answer.subspan(16, kProductChars));
  identity.revision = TextOf(answer.subspan(32, kRevisionChars));
  identity.vendorInfo = TextOf(answer.subspan(36, kVendorInfoChars));
  const auto named = answer.subspan(8, 24);
  return std::any_of(named.begin(), named.end(), [](std::uint8_t b) { return b != 0; }) ? 1 : 0;
}

// Makes up to 1000 back-to-back attempts with no pause. It returns 0 when CurrentDrive gives null
// or every attempt fails.
std::uint8_t AtapiDevice::RefreshIdentity() {
  DriveRecord* record = CurrentDrive();
  if (!record) return 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (Identify()) {
      CopyIdentity(*record);
      return 1;
    }
  }
  return 0;
}

// Zeroing the first 512 bytes stops an earlier answer from matching the tag. The 8-byte tag must
// equal one of two expected strings exactly, since std::equal over both ranges also compares
// lengths. The big-endian version must then reach the minimum.
std::uint8_t AtapiDevice::IdentityCheck() {
  if (inBuffer.size() < 512) return 0;
  std::fill_n(inBuffer.begin(), 512, std::uint8_t{0});
  if (!Inquiry(0, 0, 0, 240, 0x40)) return 0;
  const std::span<const std::uint8_t> answer(inBuffer);
  const auto tag = answer.subspan(protocol::kExtendedTagOffset, 8);
  auto is = [&](std::string_view expected) {
    return std::equal(tag.begin(), tag.end(), expected.begin(), expected.end(),
                      [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
  };
  if (!is(protocol::kExtendedTagPrimary) && !is(protocol::kExtendedTagAlternate)) return 0;
  return GetBe16(answer, protocol::kExtendedVersionOffset) >= protocol::kMinExtendedVersion ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Selection

std::uint8_t AtapiDevice::SelectDrive(int index) {
  // Out-of-range or absent indices are rejected without touching the current selection; otherwise
  // the previous drive is closed first. useAspi follows the record, so the drive is reached the
  // way it was enumerated.
  if (index < 0 || index >= kMaxDrives || !drives[std::size_t(index)].present) return 0;
  CloseDrive();
  const DriveRecord& record = drives[std::size_t(index)];
  useAspi = record.viaAspi;
  currentIndex = static_cast<std::int16_t>(index);
  currentAddress = {record.hostAdapter, record.target, record.lun, record.pathId};
  identity.vendor = record.vendor;
  identity.product = record.product;
  identity.revision = record.revision;
  identity.vendorInfo = record.vendorInfo;
  // On the pass-through path the drive's root is opened. A failed open leaves no handle, so later
  // sends are refused, and it marks the selection as failed.
  if (SptiPath()) {
    platform::OpenedDrive opened = services_.drives->open(record.rootPath);
    if (!opened.handle) {
      lastOsError = static_cast<std::uint32_t>(opened.osError);
      currentIndex = kSelectionFailed;
      currentAddress = {-1, -1, -1, -1};
      return 0;
    }
    deviceHandle = std::move(opened.handle);
  }
  return 1;
}

// An address of -1 makes the ASPI path of SendCommand refuse commands, and the null handle does
// the same for the pass-through.
void AtapiDevice::CloseDrive() {
  deviceHandle.reset();
  currentAddress = {-1, -1, -1, -1};
  currentIndex = kNoDriveSelected;
}

// Bounded by driveCount, which after SortRecords counts the packed present records.
DriveRecord* AtapiDevice::DriveAt(int index) {
  if (index < 0 || index >= driveCount || index >= kMaxDrives) return nullptr;
  DriveRecord& record = drives[std::size_t(index)];
  return record.present ? &record : nullptr;
}

const DriveRecord* AtapiDevice::DriveAt(int index) const {
  return const_cast<AtapiDevice*>(this)->DriveAt(index);
}

// The size must fit both transfer buffers. A buffer that could not be allocated has size 0, so
// then every block size is refused.
bool AtapiDevice::SetBlockSize(std::int32_t size) {
  if (size < 1 || static_cast<std::size_t>(size) > outBuffer.size() ||
      static_cast<std::size_t>(size) > inBuffer.size()) {
    return false;
  }
  blockSize = size;
  return true;
}

std::uint8_t AtapiDevice::LastSenseIs(std::uint8_t key, std::uint8_t asc) const {
  return last.senseKey == key && last.asc == asc ? 1 : 0;
}

std::uint8_t AtapiDevice::LastSenseKeyIs(std::uint8_t key) const {
  return last.senseKey == key ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Sending

void AtapiDevice::ForgetLastCommand() {
  // A command that was never sent must not leave the sense of an earlier one for the caller's
  // tests (a stale "becoming ready" would keep a readiness loop going).
  last = LastCommand{};
}

// The CDB always goes out as 12 bytes. The data span is the first length bytes of outBuffer for
// data-out or inBuffer for data-in; zero length or no direction sends no data.
std::uint8_t AtapiDevice::SendCommand(const Cdb& cdb, DataDirection direction,
                                      std::uint32_t length) {
  platform::ScsiCommand command;
  std::copy(cdb.begin(), cdb.end(), command.cdb.begin());
  command.cdbLength = 12;
  command.direction = direction;
  command.timeoutSeconds = commandTimeout > 0 ? static_cast<std::uint32_t>(commandTimeout) : 0;
  if (direction != DataDirection::None && length > 0) {
    std::vector<std::uint8_t>& buffer = direction == DataDirection::Out ? outBuffer : inBuffer;
    // Never hand the transport more than the buffer holds.
    if (length > buffer.size()) {
      ForgetLastCommand();
      return 0;
    }
    command.data = std::span(buffer).first(length);
  }

  platform::ScsiOutcome outcome;
  if (SptiPath()) {
    if (!deviceHandle) {
      ForgetLastCommand();
      return 0;
    }
    commandTimer.Start(true);
    outcome = deviceHandle->execute(command);
    commandTimer.Stop();
  } else {
    if (currentAddress[0] == -1 || currentAddress[1] == -1 || !aspiLoaded || !services_.aspi) {
      ForgetLastCommand();
      return 0;
    }
    commandTimer.Start(true);
    const platform::AspiExecuteResult result =
        services_.aspi->execute(std::uint8_t(currentAddress[0]), std::uint8_t(currentAddress[1]),
                                std::uint8_t(currentAddress[2]), command);
    commandTimer.Stop();
    outcome = result.outcome;
    // ASPI reports transport success through its own status, which replaces the outcome's flag.
    outcome.transportOk = result.status == platform::aspi::kComplete;
  }

  last.elapsedSeconds = commandTimer.Total();
  last.senseKey = outcome.senseKey();
  last.asc = outcome.additionalSenseCode();
  last.timedOut = last.elapsedSeconds > static_cast<double>(commandTimeout) ? 1 : 0;
  // A transport may claim more than was asked; what it moved can never exceed the request.
  const std::uint32_t asked = static_cast<std::uint32_t>(command.data.size());
  last.transferred = std::min(outcome.transferred, asked);
  // A short data-in transfer has the rest of the request zero-filled. Asking 96 bytes and getting
  // 36 clears bytes 36 to 95, so parsers at fixed offsets read zeros, not an earlier answer.
  if (direction == DataDirection::In && last.transferred < asked) {
    std::fill(command.data.begin() + last.transferred, command.data.end(), std::uint8_t{0});
  }
  // A status other than Good without sense data (Busy, Reservation Conflict) is no success.
  const bool good =
      outcome.transportOk && outcome.statusGood() && last.senseKey == 0 && !last.timedOut;
  return good ? 1 : 0;
}

}  // namespace zelkor::atapi
