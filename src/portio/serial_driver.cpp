/*
 * Drives ATAPI devices directly through the IDE task-file registers, both to find drives and to
 * flash or read their firmware. A scan resets the master and slave positions on the legacy
 * channels and on the eight-port ranges of listed IDE controllers and SCSI adapters. It keeps each
 * position that shows the packet signature and records its INQUIRY identification. A flash or read
 * then addresses the selected drive, clears unit attention and sends the unlock packet. A flash
 * can also judge a skip area. The drive is put into its flash mode, the chip work goes to
 * serialFlash_, and once flash mode is reached every path tries to leave it. All port access goes
 * through port_access, so CreatePortHelpers must run first; otherwise every read gives 0 and no
 * drive is found.
 */
#include "portio/serial_driver.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "portio/port_access.h"
#include "portio/port_timer.h"
#include "sys/hi_timer.h"
#include "sys/message_pump.h"

namespace zelkor::portio {

namespace {

// Task-file registers, as offsets from the command-block base.
constexpr std::uint16_t kData = 0;
constexpr std::uint16_t kFeatures = 1;
constexpr std::uint16_t kSectorCount = 2;  // interrupt reason on reads
constexpr std::uint16_t kSectorNumber = 3;
constexpr std::uint16_t kCylinderLow = 4;   // byte count low
constexpr std::uint16_t kCylinderHigh = 5;  // byte count high
constexpr std::uint16_t kDeviceSelect = 6;
constexpr std::uint16_t kCommandStatus = 7;

constexpr std::uint8_t kBusy = 0x80;
constexpr std::uint8_t kDataRequest = 0x08;
constexpr std::uint8_t kError = 0x01;
// Bit of the interrupt-reason register, which is read at kSectorCount. SendPacket uses it to
// decide whether a data phase reads from the drive or writes to it.
constexpr std::uint8_t kToHost = 0x02;

// These are the ATA device-reset and packet command codes, and the cylinder-register signature
// that a packet device shows after a reset. ResetAndCheckSignature accepts a position only when
// both signature bytes match.
constexpr std::uint8_t kDeviceReset = 0x08;
constexpr std::uint8_t kPacket = 0xA0;
constexpr std::uint8_t kSignatureLow = 0x14;
constexpr std::uint8_t kSignatureHigh = 0xEB;

// The drive's flash mode: entry command with its mode byte, leave command, and the statuses
// the drive shows while in it.
constexpr std::uint8_t kEnterFlashMode = 0x80;
// EnterFlashMode writes this byte to the sector-number register before each entry command.
constexpr std::uint8_t kFlashModeByte = 0x2A;
constexpr std::uint8_t kLeaveFlashMode = 0x81;
// Each attempt is followed by a 50 ms wait. With the 200 ms pause before the loop, EnterFlashMode
// gives up after about 1.7 s.
constexpr int kFlashModeAttempts = 30;
// LeaveFlashMode uses the same test, so the leave command is sent only to a drive that still shows
// one of these statuses.
bool IsFlashModeStatus(std::uint8_t status) {
  return status == 0x71 || status == kModeAStatus || status == kModeBStatus;
}

// Seconds, compared with PortTimer::Lap through packetTimeout_, which each phase sets before it
// sends packets. During a scan a reset gets 5 s and an INQUIRY 2 s; during a flash each packet
// gets 1 s.
constexpr double kProbeResetTimeout = 5.0;
constexpr double kProbeInquiryTimeout = 2.0;
constexpr double kFlashPacketTimeout = 1.0;
// The limit is in seconds and bounds both the readiness wait and the unit-attention loop in
// JudgeDriveKind. The pause is the sleep between test-unit-ready tries, in milliseconds.
constexpr double kUnitReadyLimit = 2.0;
constexpr int kUnitReadyPause = 300;
// Enough for the system to find the drives again before the program goes.
constexpr double kRestoreWaitMilliseconds = 3000;

// The first 1024 bytes of this buffer serve as the answer area of FeaturePresent. The
// identification is at most 28 characters of INQUIRY data, taken from byte 8 on.
constexpr std::size_t kPacketDataSize = 65536;
constexpr std::size_t kIdentificationChars = 28;

constexpr std::uint8_t kSenseNotReady = 2;
constexpr std::uint8_t kSenseUnitAttention = 6;
constexpr std::uint8_t kBecomingReady = 0x04;

using Packet = std::array<std::uint8_t, 12>;

// Byte 4 is the allocation length: 0x60 is 96, the size of the answer buffer in ProbeDevice.
// Likewise REQUEST SENSE asks for 0x12 (18) bytes and MODE SENSE for 42, matching the buffers
// their callers pass.
Packet Inquiry() {
  return {0x12, 0, 0, 0, 0x60, 0, 0, 0, 0, 0, 0, 0};
}
Packet RequestSense() {
  return {0x03, 0, 0, 0, 0x12, 0, 0, 0, 0, 0, 0, 0};
}
Packet TestUnitReady() {
  return {};
}
// Byte 1 set to 2 asks for the one feature given in bytes 2–3. Bytes 7–8 allow 0x0400 (1024)
// bytes, the size FeaturePresent passes.
Packet GetConfiguration(std::uint16_t feature) {
  return {0x46, 2, std::uint8_t(feature >> 8), std::uint8_t(feature), 0, 0, 0, 0x04, 0x00, 0, 0, 0};
}
Packet ModeSenseCapabilities() {
  return {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 42, 0, 0, 0};
}
Packet Unlock() {
  return {0xDF, 0, 0x0D, 0, 0, 0x11, 0, 0, 0, 0, 0, 0};
}

// A register's address is the base plus the offset, truncated to 16 bits.
void Out(std::uint16_t base, std::uint16_t offset, std::uint8_t value) {
  WritePortByte(static_cast<std::uint16_t>(base + offset), value);
}
std::uint8_t In(std::uint16_t base, std::uint16_t offset) {
  return ReadPortByte(static_cast<std::uint16_t>(base + offset));
}

// A polling loop gives the processor away between readings: a real task file costs about a
// microsecond a read, a simulated one nothing, and a drive can stay busy for seconds.
void Breathe() {
  std::this_thread::yield();
}

}  // namespace

// A code not listed here, including any other code serialFlash_ reports, falls to the generic
// text.
const char* FlashResultText(std::int32_t flashResult) {
  switch (flashResult) {
    case kFlashDone:
      return "the flash succeeded";
    case kFlashNoIoBase:
      return "the drive has no port address (code 1)";
    case kFlashNoDrive:
      return "no drive was selected (code 2)";
    case kFlashNoFlashMode:
      return "the drive did not enter its flash mode; its firmware is unchanged (code 3)";
    case kFlashUnknownChip:
      return "the drive's flash chip was not recognised; its firmware is unchanged (code 4)";
    case kFlashEraseFailed:
      return "the drive's flash could not be erased (code 5)";
    case kFlashVerifyFailed:
      return "a written page read back wrong; the drive's flash is only partly written (code 6)";
    case kFlashReadFailed:
      return "the drive's flash window stopped answering while it was read (code 7)";
    default:
      return "the flash failed";
  }
}

// Gives the {start, length} passed to SetSkipArea. Kind 0 (capabilities unreadable) chooses by
// image size; for example, a 0x80000 image gives {0x3000, 0x1000}. An unknown size, kinds 13 and
// 14, and any kind above 12 get the value-initialised area.
SkipArea SkipAreaFor(std::uint32_t imageSize, int driveKind) {
  switch (driveKind) {
    case 0:
      switch (imageSize) {
        case 0x20000:
          return {0x2000, 0x1000};
        case 0x40000:
          return {0x2000, 0x2000};
        case 0x80000:
          return {0x3000, 0x1000};
        case 0x100000:
          return {0x2000, 0x2000};
        case 0x200000:
          return {0x1E0000, 0x20000};
        default:
          return {};
      }
    case 1:
      return {0x2000, 0x1000};
    case 2:
      return {0x2000, 0x2000};
    case 3:
    case 4:
      return {0x3000, 0x1000};
    case 12:
      return {0x1E0000, 0x20000};
    default:
      if (driveKind >= 5 && driveKind <= 11) return {0x2000, 0x2000};
      return {};
  }
}

TSerialDriver::TSerialDriver(platform::Platform& machine)
    : machine_(&machine), serialFlash_(machine.clock()) {
  serialFlash_.ResetFlashState();
}

// The order matters. Controllers are restored and given 3 s before the device manager is released.
// The global registration is cleared only while it still points at this object's port, so
// port_access never keeps a pointer to a freed port, and a registration made by another object is
// left as it is.
TSerialDriver::~TSerialDriver() {
  if (devMgr_) devMgr_->RestoreControllers();
  WaitMilliseconds(kRestoreWaitMilliseconds);
  devMgr_.reset();
  if (PortObject() == port_.get()) SetPortObject(nullptr);
  port_.reset();
}

// The port is registered even when it is not ready; the guarded operations then do nothing.
// make_unique throws instead of returning null, so the final test is true whenever this returns.
bool TSerialDriver::CreatePortHelpers() {
  port_ = std::make_unique<TNtPort>(machine_->store(), machine_->systemFacts(),
                                    machine_->portLibrary());
  SetPortObject(port_.get());
  devMgr_ = std::make_unique<TDevMgr>(machine_->deviceManager());
  return port_ && devMgr_;
}

// Also requires the registration to still be this object's port, because the task-file helpers
// reach the ports through the global registration and not through port_.
bool TSerialDriver::PortReady() const {
  return port_ && port_->Ready() && PortObject() == port_.get();
}

// Handles the pending messages of the calling thread's pump during long polls. On a thread without
// a pump it does nothing.
void TSerialDriver::Pump() const {
  if (sys::MessagePump* pump = sys::currentThreadPump()) pump->processPending();
}

void TSerialDriver::WaitMilliseconds(double milliseconds) const {
  sys::HiTimer(machine_->clock()).WaitMilliseconds(milliseconds);
}

void TSerialDriver::Say(const char* text) const {
  if (messageCallback) messageCallback(text);
}

// --- Scan --------------------------------------------------------------------------------------

void TSerialDriver::ScanDrives(bool takeOver) {
  // Old results are cleared even when there is no device manager, so a failed scan leaves an empty
  // list. selected keeps its old value when nothing is found, and SelectedDrive's check against
  // driveCount then returns null.
  if (takeOver && devMgr_) devMgr_->RemoveCdromDevices();
  drives.fill({});
  driveCount = 0;
  controllerCount = 0;
  adapterCount = 0;
  if (!devMgr_) return;

  // The legacy channels are probed first, so their drives come first in the list. The
  // IDE-controller pass skips those two bases so they are not probed twice; the SCSI-adapter pass
  // does not skip them.
  ProbeChannel(kPrimaryBase);
  ProbeChannel(kSecondaryBase);
  ScanClass(kIdeControllerClass, true, controllerCount);
  ScanClass(kScsiAdapterClass, false, adapterCount);
  if (driveCount > 0) selected = 0;
}

void TSerialDriver::ScanClass(std::string_view classId, bool excludeLegacy, std::uint32_t& count) {
  std::array<DeviceEntry, kMaxDeviceEntries> entries{};
  const int found = devMgr_->EnumerateClass(classId, entries);
  // A negative result from EnumerateClass counts as zero and probes nothing.
  count = static_cast<std::uint32_t>(std::max(found, 0));
  for (int i = 0; i < found; ++i) {
    IoRangeList ranges;
    if (!devMgr_->ReadIoRanges(entries[std::size_t(i)].instanceId, ranges)) continue;
    for (std::uint32_t r = 0; r < ranges.count && r < kMaxIoRanges; ++r) {
      const IoPortRange& range = ranges.ranges[r];
      // Only a range exactly eight ports wide counts as a command block: 0x170–0x177 qualifies,
      // while a one-port range is skipped.
      if (range.end != range.start + 7) continue;
      if (excludeLegacy && (range.start == kPrimaryBase || range.start == kSecondaryBase)) {
        continue;
      }
      ProbeChannel(static_cast<std::uint16_t>(range.start));
    }
  }
}

void TSerialDriver::ProbeChannel(std::uint16_t ioBase) {
  // The slave is probed before the master, so on a channel with both devices the slave is listed
  // first.
  for (const std::uint8_t select : {kSelectSlave, kSelectMaster}) {
    std::string text;
    if (ProbeDevice(ioBase, select, text)) AppendDrive(ioBase, select, text);
  }
}

void TSerialDriver::AppendDrive(std::uint16_t ioBase, std::uint8_t select,
                                const std::string& text) {
  // Drives beyond kMaxPortDrives are dropped without notice.
  if (driveCount >= kMaxPortDrives) return;
  atapi::DriveRecord& record = drives[driveCount++];
  record = {};
  record.vendorProduct = text.substr(0, kIdentificationChars);
  // Returns an empty string instead of calling substr past the end, which would throw. A text
  // shorter than the vendor field therefore leaves product and revision empty.
  auto piece = [&](std::size_t from, std::size_t length) {
    return from < text.size() ? text.substr(from, length) : std::string();
  };
  record.vendor = piece(0, atapi::kVendorChars);
  record.product = piece(atapi::kVendorChars, atapi::kProductChars);
  record.revision = piece(atapi::kVendorChars + atapi::kProductChars, atapi::kRevisionChars);
  // Slave is stored as lun 1 and master as 0; AddressSelectedDrive maps this back to a select
  // value.
  record.lun = select == kSelectSlave ? 1 : 0;
  record.ioBase = ioBase;
  record.present = 1;
}

bool TSerialDriver::SelectDrive(int index) {
  if (index < 0 || static_cast<std::uint32_t>(index) >= driveCount) return false;
  selected = index;
  return true;
}

atapi::DriveRecord* TSerialDriver::SelectedDrive() {
  if (selected < 0 || static_cast<std::uint32_t>(selected) >= driveCount) return nullptr;
  atapi::DriveRecord& record = drives[std::size_t(selected)];
  return record.present ? &record : nullptr;
}

atapi::DriveRecord* TSerialDriver::GetDrive(int index) {
  if (index < 0 || static_cast<std::uint32_t>(index) >= driveCount) return nullptr;
  atapi::DriveRecord& record = drives[std::size_t(index)];
  return record.present ? &record : nullptr;
}

// Returns true for every position whose reset shows the signature, even when INQUIRY fails. The
// text is then empty, or kAbnormalDevice when the INQUIRY timed out, and the drive is still
// listed.
bool TSerialDriver::ProbeDevice(std::uint16_t ioBase, std::uint8_t select, std::string& text) {
  text.clear();
  packetTimeout_ = kProbeResetTimeout;
  if (!ResetAndCheckSignature(ioBase, select)) return false;
  packetTimeout_ = kProbeInquiryTimeout;
  std::array<std::uint8_t, 96> answer{};
  PacketResult result;
  if (SendPacket(ioBase, select, Inquiry(), result, answer, answer.size(),
                 PacketDirection::FromDrive)) {
    // The text starts at byte 8 and stops at the first NUL or after 28 characters; strnlen keeps
    // the read inside the 96-byte answer.
    const auto* from = reinterpret_cast<const char*>(answer.data() + 8);
    text.assign(from, strnlen(from, kIdentificationChars));
  } else if (result.timedOut) {
    text = kAbnormalDevice;
  }
  return true;
}

// --- Task-file protocol ------------------------------------------------------------------------

bool TSerialDriver::ResetAndCheckSignature(std::uint16_t ioBase, std::uint8_t select) {
  Out(ioBase, kDeviceSelect, select);
  // Zeroes the features, count and cylinder registers before the reset, so the signature test does
  // not read values left there by an earlier command.
  for (const std::uint16_t offset : {kFeatures, kSectorCount, kCylinderLow, kCylinderHigh}) {
    Out(ioBase, offset, 0);
  }
  Out(ioBase, kCommandStatus, kDeviceReset);
  WaitMilliseconds(100);
  PortTimer timer(machine_->clock());
  // Once the device is not busy, the signature alone decides. While it is busy, the position is
  // reselected and accepted early if the signature is already there. A busy status with data
  // request set, or a wait longer than packetTimeout_, means no packet device.
  while (true) {
    const std::uint8_t status = In(ioBase, kCommandStatus);
    if ((status & kBusy) == 0) {
      return In(ioBase, kCylinderLow) == kSignatureLow &&
             In(ioBase, kCylinderHigh) == kSignatureHigh;
    }
    Out(ioBase, kDeviceSelect, select);
    if (In(ioBase, kCylinderLow) == kSignatureLow && In(ioBase, kCylinderHigh) == kSignatureHigh) {
      return true;
    }
    Pump();
    if ((status & kDataRequest) != 0 || timer.Lap() > packetTimeout_) return false;
    Breathe();
  }
}

bool TSerialDriver::SendPacket(std::uint16_t ioBase, std::uint8_t select, const Packet& packet,
                               PacketResult& result, std::span<std::uint8_t> buffer,
                               std::uint16_t byteLimit, PacketDirection direction) {
  // Phases: wait until neither busy nor data request is set, load the byte limit and issue the
  // packet command, wait for data request alone, write the command, then serve data phases until
  // data request drops. Every wait is bounded by packetTimeout_, measured from this call's start.
  result = {};
  PortTimer timer(machine_->clock());
  auto timeUp = [&] { return timer.Lap() > packetTimeout_; };
  // elapsed is read before the reset so the reset's own time is not counted. result is rebuilt so
  // no fields from a partial transfer remain. The reset also leaves the position ready for the
  // next command.
  auto timedOut = [&] {
    const double elapsed = timer.Lap();
    ResetAndCheckSignature(ioBase, select);
    result = {};
    result.command = packet;
    result.elapsed = elapsed;
    result.timedOut = 1;
    result.outcome = PacketResult::kFailed;
    return false;
  };
  auto status = [&] { return In(ioBase, kCommandStatus); };

  Out(ioBase, kDeviceSelect, select);
  while ((status() & (kBusy | kDataRequest)) != 0) {
    if (timeUp()) return timedOut();
    Pump();
    Breathe();
  }

  Out(ioBase, kDeviceSelect, select);
  Out(ioBase, kFeatures, 0);
  // Example: a limit of 1024 writes 0x00 low and 0x04 high. The no-data packets pass 0.
  Out(ioBase, kCylinderLow, static_cast<std::uint8_t>(byteLimit));
  Out(ioBase, kCylinderHigh, static_cast<std::uint8_t>(byteLimit >> 8));
  Out(ioBase, kCommandStatus, kPacket);

  while (true) {
    Out(ioBase, kDeviceSelect, select);
    // An error status does not end this wait early; only the time-out does.
    if ((status() & (kBusy | kDataRequest | kError)) == kDataRequest) break;
    if (timeUp()) return timedOut();
    Pump();
    Breathe();
  }
  Out(ioBase, kDeviceSelect, select);
  // Byte i goes out as the low half and byte i+1 as the high half, so INQUIRY's first word is
  // 0x0012; the 12 bytes take six words.
  for (std::size_t i = 0; i < packet.size(); i += 2) {
    WritePortWord(static_cast<std::uint16_t>(ioBase + kData),
                  static_cast<std::uint16_t>(packet[i] | (packet[i + 1] << 8)));
  }

  std::size_t stored = 0;
  while (true) {
    // Unlike the earlier waits, this one does not pump messages.
    while ((status() & kBusy) != 0) {
      if (timeUp()) return timedOut();
      Breathe();
    }
    Out(ioBase, kDeviceSelect, select);
    const std::uint8_t now = status();
    if ((now & kError) != 0) {
      result.command = packet;
      result.elapsed = timer.Lap();
      std::array<std::uint8_t, 18> sense{};
      PacketResult senseResult;
      // A drive that fails REQUEST SENSE too gets no further one: asking again for the sense of
      // each failed request would recurse without end, one stack frame each time.
      const bool asked = !requestingSense_;
      if (asked) requestingSense_ = true;
      const bool sensed = asked && SendPacket(ioBase, select, RequestSense(), senseResult, sense,
                                              sense.size(), PacketDirection::FromDrive);
      if (asked) requestingSense_ = false;
      if (sensed) {
        result.outcome = PacketResult::kCheckCondition;
        // In the 18-byte fixed-format sense data, the sense key is the low nibble of byte 2, and
        // the ASC and ASCQ are bytes 12 and 13.
        result.senseKey = sense[2] & 0x0F;
        result.asc = sense[12];
        result.ascq = sense[13];
      } else {
        result.outcome = PacketResult::kFailed;
      }
      // Bytes already moved before the error are not reported.
      result.bytes = 0;
      return false;
    }
    if ((now & kDataRequest) == 0) {
      result.outcome = PacketResult::kCompleted;
      result.command = packet;
      result.elapsed = timer.Lap();
      // The count covers only bytes placed in the buffer, not every byte the drive sent.
      result.bytes = static_cast<std::uint32_t>(stored);
      return true;
    }
    // A drive that keeps asking for data it never takes (or never ends a transfer) is cut off
    // by the same time-out as one that stays busy.
    if (timeUp()) return timedOut();
    // The byte count of this data phase is in the cylinder registers. Example: a count of 5 gives
    // 3 words, and the last word's high byte is dropped because 2*2+1 is not below 5.
    const std::size_t count =
        In(ioBase, kCylinderLow) | (static_cast<std::size_t>(In(ioBase, kCylinderHigh)) << 8);
    // An odd count still moves its last byte in a whole word.
    const std::size_t words = (count + 1) / 2;
    const auto dataPort = static_cast<std::uint16_t>(ioBase + kData);
    if ((In(ioBase, kSectorCount) & kToHost) != 0) {
      // Every word is read even when no data is expected or the buffer is full, so the drive's
      // data phase is drained; only bytes that fit are kept.
      for (std::size_t w = 0; w < words; ++w) {
        const std::uint16_t word = ReadPortWord(dataPort);
        if (direction != PacketDirection::FromDrive) continue;
        if (stored < buffer.size()) buffer[stored++] = static_cast<std::uint8_t>(word);
        if (2 * w + 1 < count && stored < buffer.size()) {
          buffer[stored++] = static_cast<std::uint8_t>(word >> 8);
        }
      }
    } else {
      // Buffer bytes go out as low and high pairs, with 0 as the high byte after an odd last byte.
      // Once the buffer runs out, or for any direction other than ToDrive, zero words fill the
      // rest so the phase completes.
      std::size_t w = 0;
      if (direction == PacketDirection::ToDrive) {
        for (; w < words && stored < buffer.size(); ++w) {
          const std::uint8_t low = buffer[stored++];
          const std::uint8_t high = stored < buffer.size() ? buffer[stored++] : 0;
          WritePortWord(dataPort, static_cast<std::uint16_t>(low | (high << 8)));
        }
      }
      for (; w < words; ++w) WritePortWord(dataPort, 0);
    }
  }
}

// --- Flash -------------------------------------------------------------------------------------

void TSerialDriver::SetImage(const std::uint8_t* data, std::uint32_t size) {
  // Only the pointer is kept, so the caller's bytes must stay valid until the flash that uses them
  // ends.
  image_ = data;
  imageSize_ = size;
}

bool TSerialDriver::SendSimple(const Packet& packet, std::span<std::uint8_t> buffer,
                               std::uint16_t byteLimit, PacketDirection direction) {
  PacketResult result;
  // Uses the ioBase_ and select_ stored by AddressSelectedDrive, and drops the result details.
  return SendPacket(ioBase_, select_, packet, result, buffer, byteLimit, direction);
}

bool TSerialDriver::AddressSelectedDrive() {
  // Dereferences without a check, so callers must first make sure SelectedDrive is not null, as
  // FlashDrive and ReadDrive do.
  const atapi::DriveRecord& drive = *SelectedDrive();
  ioBase_ = drive.ioBase;
  if (ioBase_ == 0) {
    flashResult = kFlashNoIoBase;
    return false;
  }
  select_ = drive.lun != 0 ? kSelectSlave : kSelectMaster;
  packetTimeout_ = kFlashPacketTimeout;
  serialFlash_.SetTaskFile(ioBase_, select_);

  Say("Clear unit attention ...");
  // The results of the readiness wait and the unlock packet are not checked; the address alone
  // decides success.
  WaitUnitReady(kUnitReadyLimit, kUnitReadyPause);
  Say("Unlock low level flash ...");
  SendSimple(Unlock(), {}, 0, PacketDirection::None);
  return true;
}

bool TSerialDriver::FlashDrive(bool noSkipArea) {
  if (SelectedDrive() == nullptr) {
    flashResult = kFlashNoDrive;
    return false;
  }
  flashResult = kFlashDone;
  Say("Initial variable ...");
  serialFlash_.ResetFlashState();
  serialFlash_.SetImage(image_, imageSize_);
  serialFlash_.SetProgressCallback(progressCallback);
  packetData_.assign(kPacketDataSize, 0);

  if (!AddressSelectedDrive()) return false;

  SkipArea skipArea;
  // With noSkipArea the area stays value-initialised. SetSkipArea is still called, so an area from
  // an earlier flash does not carry over.
  if (!noSkipArea) {
    Say("Auto judge skip area ...");
    skipArea = SkipAreaFor(imageSize_, JudgeDriveKind());
  }
  serialFlash_.SetSkipArea(skipArea.start, skipArea.length);

  Say("Entering flash mode ...");
  // Flash mode was not reached, so there is no attempt to leave it.
  if (!EnterFlashMode()) {
    flashResult = kFlashNoFlashMode;
    return false;
  }
  Say("Checking flash type ...");
  if (!serialFlash_.CheckFlashType()) {
    flashResult = kFlashUnknownChip;
    Say("Leaving flash mode ...");
    LeaveFlashMode();
    return false;
  }
  Say("Updating ...");
  std::int32_t updateResult = kFlashDone;
  const bool updated = serialFlash_.UpdateFlash(updateResult);
  Say("Leaving flash mode ...");
  LeaveFlashMode();
  if (!updated) {
    // Carries serialFlash_'s own code, such as an erase or verify failure, into flashResult.
    flashResult = updateResult;
    return false;
  }
  flashResult = kFlashDone;
  return true;
}

bool TSerialDriver::ReadDrive(std::vector<std::uint8_t>& flash) {
  // flash is emptied even when the read fails. Unlike FlashDrive, no image or skip area is given
  // to serialFlash_.
  flash.clear();
  if (SelectedDrive() == nullptr) {
    flashResult = kFlashNoDrive;
    return false;
  }
  flashResult = kFlashDone;
  serialFlash_.ResetFlashState();
  serialFlash_.SetProgressCallback(progressCallback);
  packetData_.assign(kPacketDataSize, 0);

  if (!AddressSelectedDrive()) return false;
  Say("Entering flash mode ...");
  if (!EnterFlashMode()) {
    flashResult = kFlashNoFlashMode;
    return false;
  }
  Say("Checking flash type ...");
  bool read = false;
  if (!serialFlash_.CheckFlashType()) {
    flashResult = kFlashUnknownChip;
  } else {
    Say("Reading ...");
    read = serialFlash_.ReadFlash(flash);
    if (!read) flashResult = kFlashReadFailed;
  }
  Say("Leaving flash mode ...");
  LeaveFlashMode();
  return read;
}

// Retries only while the drive reports that it is becoming ready or shows unit attention. Any
// other outcome returns at once, and it is true only when TEST UNIT READY completed. A limit of 0
// or below means no limit. With 2 s and 300 ms pauses, a drive that answers at once gets about
// eight tries.
bool TSerialDriver::WaitUnitReady(double limitSeconds, int pauseMilliseconds) {
  PortTimer timer(machine_->clock());
  while (true) {
    PacketResult result;
    const bool ready =
        SendPacket(ioBase_, select_, TestUnitReady(), result, {}, 0, PacketDirection::None);
    const bool becoming = result.outcome == PacketResult::kCheckCondition &&
                          ((result.senseKey == kSenseNotReady && result.asc == kBecomingReady) ||
                           result.senseKey == kSenseUnitAttention);
    if (!becoming) return ready;
    if (limitSeconds > 0 && timer.Lap() >= limitSeconds) return false;
    machine_->clock().sleepFor(std::chrono::milliseconds(pauseMilliseconds));
  }
}

bool TSerialDriver::EnterFlashMode() {
  WaitMilliseconds(200);
  // The drive is selected once, before the loop; each attempt rewrites only the mode byte and the
  // command.
  Out(ioBase_, kDeviceSelect, select_);
  for (int attempt = 0; attempt < kFlashModeAttempts; ++attempt) {
    Out(ioBase_, kSectorNumber, kFlashModeByte);
    Out(ioBase_, kCommandStatus, kEnterFlashMode);
    WaitMilliseconds(50);
    if (IsFlashModeStatus(In(ioBase_, kCommandStatus))) return true;
  }
  return false;
}

void TSerialDriver::LeaveFlashMode() {
  Out(ioBase_, kDeviceSelect, select_);
  if (IsFlashModeStatus(In(ioBase_, kCommandStatus))) {
    Out(ioBase_, kCommandStatus, kLeaveFlashMode);
  }
}

bool TSerialDriver::FeaturePresent(std::uint16_t feature) {
  // The 1024 bytes are zeroed first, so a short answer reads as length 0 and the feature counts as
  // absent. The feature counts as present only when the length is above 7 and bytes 8–9 hold the
  // requested code.
  std::span<std::uint8_t> answer(packetData_.data(), 1024);
  std::fill(answer.begin(), answer.end(), 0);
  if (!SendSimple(GetConfiguration(feature), answer, 1024, PacketDirection::FromDrive)) {
    return false;
  }
  const unsigned length = (answer[2] << 8) | answer[3];
  const unsigned code = (answer[8] << 8) | answer[9];
  return length > 7 && code == feature;
}

int TSerialDriver::JudgeDriveKind() {
  // FeaturePresent and the test at the end read packetData_, so it must be full size even when
  // this runs without a flash set-up.
  if (packetData_.size() < kPacketDataSize) packetData_.assign(kPacketDataSize, 0);
  // The drive may report unit attention a few times after a reset; one that keeps doing so
  // gets the same limit as the readiness wait.
  PortTimer timer(machine_->clock());
  while (true) {
    PacketResult result;
    SendPacket(ioBase_, select_, TestUnitReady(), result, {}, 0, PacketDirection::None);
    const bool attention =
        result.outcome == PacketResult::kCheckCondition && result.senseKey == kSenseUnitAttention;
    // When the limit is reached the loop ends even if unit attention continues; its outcome is not
    // used.
    if (!attention || timer.Lap() >= kUnitReadyLimit) break;
    Pump();
  }
  if (FeaturePresent(0x41)) return 13;
  if (FeaturePresent(0x51)) return 14;

  std::array<std::uint8_t, 42> page{};
  if (!SendSimple(ModeSenseCapabilities(), page, page.size(), PacketDirection::FromDrive)) {
    return 0;
  }
  const std::uint8_t r = page[10];
  const std::uint8_t w = page[11];
  // The tests run in order and the first match wins. Example: r=0x3B, w=0x33 fails the first three
  // tests (w bit 0 and w bit 0x02 are set) and matches the fourth, giving 12, which SkipAreaFor
  // turns into {0x1E0000, 0x20000}.
  if ((w & 0x01) == 0 && (r & 0x08) == 0) return 1;
  if ((r & 0x08) != 0 && (w & 0x02) == 0) return 2;
  if ((r & 0x08) == 0 && (w & 0x02) != 0) return 3;
  if ((r & 0x3B) == 0x3B && (w & 0x33) == 0x33) return 12;
  if (!FeaturePresent(0x2F)) return 4;
  // packetData_[12] is byte 12 of the answer FeaturePresent(0x2A) just left there, so this test
  // must follow that call.
  if (FeaturePresent(0x2A) && (packetData_[12] & 0x01) != 0) return 11;
  return 10;
}

}  // namespace zelkor::portio
