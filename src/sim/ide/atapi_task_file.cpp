#include "sim/ide/atapi_task_file.h"

#include <algorithm>
#include <string>

#include "platform/scsi_pass_through.h"
#include "sim/drive/simulated_drive.h"

namespace zelkor::sim {

namespace {

constexpr std::uint8_t kOpcodeInquiry = 0x12;
constexpr std::uint8_t kOpcodeRequestSense = 0x03;
// Room for the answer of a data-in command: READ BUFFER says its length, every other answer
// of this drive fits in 64 KiB.
std::size_t DataInRoom(const std::array<std::uint8_t, 12>& cdb) {
  if (cdb[0] == 0x3C) return (std::size_t(cdb[6]) << 16) | (std::size_t(cdb[7]) << 8) | cdb[8];
  return 0x10000;
}
constexpr std::uint8_t kIdle = ata::kStatusReady | ata::kStatusSeekComplete;

// ATA strings hold two characters per word, the first in the high byte, padded with blanks.
void PutAtaString(std::vector<std::uint8_t>& words, std::size_t firstWord, std::size_t wordCount,
                  const std::string& text) {
  for (std::size_t i = 0; i < wordCount * 2; ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    words[(firstWord * 2) + (i ^ 1)] = static_cast<std::uint8_t>(c);
  }
}

void PutWord(std::vector<std::uint8_t>& words, std::size_t index, std::uint16_t value) {
  words[index * 2] = std::uint8_t(value & 0xFF);
  words[index * 2 + 1] = std::uint8_t(value >> 8);
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

AtapiTaskFile::AtapiTaskFile(SimulatedDrive& drive, const platform::Clock& clock,
                             std::uint8_t deviceNumber, TaskFileTiming timing, IdeFaults faults)
    : drive_(&drive), clock_(&clock), number_(deviceNumber), timing_(timing), faults_(faults) {}

AtapiTaskFile::~AtapiTaskFile() = default;

void AtapiTaskFile::attachFlashWindow(std::unique_ptr<FlashModeWindow> window) {
  window_ = std::move(window);
}

bool AtapiTaskFile::busy() {
  if (!busyUntil_) return false;
  if (clock_->now() < *busyUntil_) return true;
  busyUntil_.reset();
  return false;
}

void AtapiTaskFile::startBusy(std::chrono::nanoseconds duration) {
  if (duration.count() > 0) busyUntil_ = clock_->now() + duration;
}

std::uint8_t AtapiTaskFile::status() {
  return busy() ? ata::kStatusBusy : status_;
}

std::uint8_t AtapiTaskFile::read(std::uint8_t offset) {
  // A hung device keeps driving its busy status onto the bus, whatever register is read; a
  // drive that lost its power mid-command never leaves busy either.
  if (faults_.stuckBusy || !drive_->powered()) return ata::kStatusBusy;
  if (flashMode_) return window_->read(offset);
  switch (offset) {
    case 1:
      return error_;
    case 2:
      return count_;
    case 3:
      return sector_;
    case 4:
      return cylinderLow_;
    case 5:
      return cylinderHigh_;
    case 6:
      return device_;
    default:
      return status();
  }
}

void AtapiTaskFile::write(std::uint8_t offset, std::uint8_t value) {
  if (faults_.stuckBusy) return;
  if (flashMode_) {
    // The select byte still decides which device a leave command is for.
    if (offset == 6) device_ = value;
    if (offset == 7 && value == FlashModeWindow::kLeaveCommand && selected()) {
      flashMode_ = false;
      window_->leave();
      status_ = kIdle;
      return;
    }
    window_->write(offset, value);
    return;
  }
  switch (offset) {
    case 1:
      features_ = value;
      break;
    case 2:
      count_ = value;
      break;
    case 3:
      sector_ = value;
      break;
    case 4:
      cylinderLow_ = value;
      break;
    case 5:
      cylinderHigh_ = value;
      break;
    case 6:
      device_ = value;
      break;
    default:
      if (selected()) command(value);
      break;
  }
}

std::uint8_t AtapiTaskFile::alternateStatus() {
  if (faults_.stuckBusy || !drive_->powered()) return ata::kStatusBusy;
  if (flashMode_) return window_->read(7);
  return status();
}

void AtapiTaskFile::writeControl(std::uint8_t value) {
  if (faults_.stuckBusy || flashMode_) return;
  // The reset runs while SRST is set; the device shows its signature once the host clears it
  // and the reset time has passed. Modelled as one reset at the rising edge.
  if (value & ata::kControlReset) reset(false);
}

void AtapiTaskFile::reset(bool keepDevice) {
  phase_ = Phase::Idle;
  cdbFill_ = 0;
  pieceLeft_ = 0;
  lastSense_.reset();
  busyUntil_.reset();
  // The packet-device signature, and diagnostics passed.
  count_ = 1;
  sector_ = 1;
  cylinderLow_ = ata::kSignatureLow;
  cylinderHigh_ = ata::kSignatureHigh;
  device_ = keepDevice ? std::uint8_t(device_ & ata::kDeviceBit) : 0;
  error_ = 1;
  status_ = 0;
  startBusy(timing_.reset);
}

void AtapiTaskFile::command(std::uint8_t code) {
  if (code == ata::kCommandDeviceReset) {
    // Accepted even while busy: it is how a host recovers a hung packet command.
    reset(true);
    return;
  }
  if (busy() || (status_ & ata::kStatusDataRequest)) return;
  error_ = 0;
  switch (code) {
    case ata::kCommandPacket:
      if (features_ & 0x01) {  // DMA: this device transfers by programmed I/O only
        abort();
        return;
      }
      byteLimit_ = std::uint16_t(cylinderLow_ | (cylinderHigh_ << 8));
      // 0 stands for the largest count; an odd limit moves one byte less per piece.
      if (byteLimit_ == 0 || byteLimit_ == 0xFFFF) byteLimit_ = 0xFFFE;
      if (byteLimit_ > 1) byteLimit_ &= 0xFFFE;
      phase_ = Phase::Packet;
      cdbFill_ = 0;
      count_ = ata::kReasonCommand;
      status_ = kIdle | ata::kStatusDataRequest;
      return;
    case ata::kCommandIdentifyPacket:
      identifyPacket();
      return;
    case ata::kCommandIdentify:
      // A packet device refuses the ATA identify and shows its signature instead.
      abort();
      cylinderLow_ = ata::kSignatureLow;
      cylinderHigh_ = ata::kSignatureHigh;
      return;
    case FlashModeWindow::kEnterCommand:
      if (window_ && window_->enter(sector_)) {
        flashMode_ = true;
        return;
      }
      abort();
      return;
    default:
      abort();
      return;
  }
}

void AtapiTaskFile::abort() {
  phase_ = Phase::Idle;
  error_ = ata::kErrorAbort;
  status_ = kIdle | ata::kStatusError;
}

void AtapiTaskFile::identifyPacket() {
  const FirmwareIdentity identity = drive_->identity();
  buffer_.assign(512, 0);
  // Packet device, CD/DVD type, removable, command packets of 12 bytes.
  PutWord(buffer_, 0, 0x8580);
  PutAtaString(buffer_, 10, 10, drive_->config().id);
  PutAtaString(buffer_, 23, 4, identity.revision);
  PutAtaString(buffer_, 27, 20, Padded(identity.vendor, 8) + identity.product);
  PutWord(buffer_, 49, 0x0200);  // LBA; no DMA
  PutWord(buffer_, 53, 0x0002);  // word 64-70 valid
  PutWord(buffer_, 64, 0x0003);  // PIO modes 3 and 4
  PutWord(buffer_, 80, 0x0070);  // ATA/ATAPI-4 to -6
  startDataIn(buffer_.size(), false);
}

void AtapiTaskFile::runPacket() {
  const std::uint8_t opcode = cdb_[0];
  if (faults_.inquiryHangs && opcode == kOpcodeInquiry) {
    // Only a reset ends this.
    phase_ = Phase::Idle;
    busyUntil_ = std::chrono::nanoseconds::max();
    return;
  }
  if (opcode == kOpcodeRequestSense && lastSense_) {
    // The sense of the failed command is kept until the next command asks for it.
    const Sense sense = *lastSense_;
    lastSense_.reset();
    buffer_.assign(18, 0);
    buffer_[0] = 0x70;
    buffer_[2] = sense.key;
    buffer_[7] = 10;
    buffer_[12] = sense.asc;
    buffer_[13] = sense.ascq;
    const std::size_t length = std::min<std::size_t>(cdb_[4], buffer_.size());
    startBusy(timing_.command);
    if (length == 0) {
      finish({});
    } else {
      startDataIn(length, true);
    }
    return;
  }
  lastSense_.reset();
  const std::size_t outLength = SimulatedDrive::DataOutLength(cdb_);
  if (outLength > 0) {
    buffer_.assign(outLength, 0);
    length_ = outLength;
    position_ = 0;
    packetTransfer_ = true;
    phase_ = Phase::DataOut;
    nextPiece();
    return;
  }
  buffer_.resize(DataInRoom(cdb_));
  execute(buffer_, 1);
}

void AtapiTaskFile::execute(std::span<std::uint8_t> data, std::uint8_t directionCode) {
  platform::ScsiCommand command;
  std::copy(cdb_.begin(), cdb_.end(), command.cdb.begin());
  command.cdbLength = 12;
  command.direction = static_cast<platform::DataDirection>(directionCode);
  command.data = data;
  // No time-out travels with a task-file command: a drive that takes long stays busy that long,
  // and the host decides when to give up (by a reset).
  std::chrono::nanoseconds takes = timing_.command;
  const platform::ScsiOutcome outcome = drive_->execute(command, &takes);
  startBusy(takes);
  if (!outcome.transportOk) {
    // A drive that no longer answers never ends the command.
    phase_ = Phase::Idle;
    busyUntil_ = std::chrono::nanoseconds::max();
    return;
  }
  if (!outcome.statusGood()) {
    const Sense sense{outcome.senseKey(), outcome.additionalSenseCode(),
                      outcome.additionalSenseQualifier()};
    lastSense_ = sense;
    finish(sense);
    return;
  }
  if (command.direction == platform::DataDirection::In && outcome.transferred > 0) {
    startDataIn(outcome.transferred, true);
    return;
  }
  finish({});
}

void AtapiTaskFile::startDataIn(std::size_t length, bool packet) {
  length_ = length;
  position_ = 0;
  packetTransfer_ = packet;
  phase_ = Phase::DataIn;
  nextPiece();
}

void AtapiTaskFile::nextPiece() {
  const std::size_t remaining = length_ - position_;
  if (!packetTransfer_) {
    pieceLeft_ = remaining;
    count_ = ata::kReasonToHost;
  } else {
    pieceLeft_ = std::min<std::size_t>(remaining, byteLimit_);
    cylinderLow_ = std::uint8_t(pieceLeft_ & 0xFF);
    cylinderHigh_ = std::uint8_t(pieceLeft_ >> 8);
    count_ = phase_ == Phase::DataIn ? ata::kReasonToHost : 0;
  }
  status_ = kIdle | ata::kStatusDataRequest;
}

void AtapiTaskFile::pieceDone() {
  if (position_ < length_) {
    nextPiece();
    return;
  }
  if (phase_ == Phase::DataOut) {
    execute(buffer_, 0);
    return;
  }
  finish({});
}

void AtapiTaskFile::finish(const Sense& sense) {
  phase_ = Phase::Idle;
  pieceLeft_ = 0;
  count_ = ata::kReasonCommand | ata::kReasonToHost;
  if (sense.good()) {
    error_ = 0;
    status_ = kIdle;
  } else {
    error_ = std::uint8_t((sense.key << 4) | ata::kErrorAbort);
    status_ = kIdle | ata::kStatusError;
  }
}

std::uint16_t AtapiTaskFile::readData() {
  if (faults_.stuckBusy || flashMode_ || busy() || phase_ != Phase::DataIn) return 0;
  auto byteAt = [&](std::size_t i) -> std::uint16_t { return i < length_ ? buffer_[i] : 0; };
  const std::uint16_t word = std::uint16_t(byteAt(position_) | (byteAt(position_ + 1) << 8));
  const std::size_t step = std::min<std::size_t>(2, pieceLeft_);
  position_ += step;
  pieceLeft_ -= step;
  if (pieceLeft_ == 0) pieceDone();
  return word;
}

void AtapiTaskFile::writeData(std::uint16_t value) {
  if (faults_.stuckBusy || flashMode_ || busy()) return;
  if (phase_ == Phase::Packet) {
    cdb_[cdbFill_++] = std::uint8_t(value & 0xFF);
    cdb_[cdbFill_++] = std::uint8_t(value >> 8);
    if (cdbFill_ == cdb_.size()) {
      cdbFill_ = 0;
      runPacket();
    }
    return;
  }
  if (phase_ != Phase::DataOut) return;
  const std::size_t step = std::min<std::size_t>(2, pieceLeft_);
  buffer_[position_] = std::uint8_t(value & 0xFF);
  if (step == 2) buffer_[position_ + 1] = std::uint8_t(value >> 8);
  position_ += step;
  pieceLeft_ -= step;
  if (pieceLeft_ == 0) pieceDone();
}

}  // namespace zelkor::sim
