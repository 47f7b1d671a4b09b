/*
 * Emulates one optical drive's command handling. execute() takes a host command under a mutex,
 * applies power and fault injection, wraps the data buffer in a Request and dispatches it through
 * a 256-slot opcode table. Each entry's policy bits gate the unit attention, boot and medium
 * checks before its handler runs. Handlers keep their state in UnitState (tray, disc, readiness),
 * FlashProgrammer (buffer and flash), HandshakeResponder and FaultInjector, and return a Reply
 * whose sense execute() turns into fixed-format sense data. A successful reprogramming goes
 * through afterProgramming(), which restarts the unit and reads the identity again from the new
 * flash.
 */
#include "sim/drive/simulated_drive.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "atapi/drive_protocol.h"
#include "sim/drive/inquiry_answers.h"

namespace zelkor::sim {

namespace protocol = atapi::protocol;
using platform::DataDirection;

namespace {

// Reads a big-endian 16-bit field starting at `at`; e.g. bytes 0x12,0x34 give 0x1234. The caller
// must keep at+1 inside the span.
std::uint32_t Be16(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t(b[at]) << 8) | b[at + 1];
}
// Three big-endian bytes, the form of the buffer offset and length fields; e.g. 0x01,0x00,0x00
// gives 65536.
std::uint32_t Be24(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t(b[at]) << 16) | (std::uint32_t(b[at + 1]) << 8) | b[at + 2];
}
// Built from two Be16 reads, the first shifted 16 places, so four bytes from `at` must exist.
std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (Be16(b, at) << 16) | Be16(b, at + 2);
}

// The identity the configuration names: the fallback when flash holds no INQUIRY record, and the
// base of the boot identity.
FirmwareIdentity ConfiguredIdentity(const DriveConfig& config) {
  return {config.vendor, config.product, config.revision, config.vendorInfo};
}

std::vector<std::uint8_t> InitialFirmware(const DriveConfig& config) {
  // Without a supplied image, one is generated to the flash size with the INQUIRY record at the
  // configured offset, seeded from a hash of the drive id so drives with the same id get the same
  // seed.
  if (!config.firmware) {
    FirmwareSpec spec;
    spec.size = config.flashSize;
    spec.identity = ConfiguredIdentity(config);
    spec.recordOffset = config.inquiryOffset;
    spec.seed = static_cast<std::uint32_t>(std::hash<std::string>{}(config.id));
    return BuildFirmware(spec);
  }
  // A supplied image may be smaller than the flash but not larger; the throw aborts construction
  // of the drive.
  if (config.firmware->size() > config.flashSize) {
    throw std::runtime_error("the initial firmware is larger than the drive's flash");
  }
  return *config.firmware;
}

std::unique_ptr<FlashStorage> OpenFlash(const DriveConfig& config) {
  // A kept flash that exists already holds what earlier runs left; the initial firmware is only
  // read (or generated) for a new one.
  if (config.flashFile) {
    std::error_code error;
    // The error_code overload does not throw; a failed check counts as not existing, so the
    // initial firmware is then handed to the storage.
    const bool exists = std::filesystem::exists(*config.flashFile, error);
    return std::make_unique<FlashStorage>(
        *config.flashFile, config.flashSize,
        exists ? std::vector<std::uint8_t>{} : InitialFirmware(config));
  }
  // Without a flash file the flash lives only in memory and starts from the initial firmware each
  // time.
  return std::make_unique<FlashStorage>(config.flashSize, InitialFirmware(config));
}

// The block that carries the host's handshake answer.
constexpr std::size_t kAnswerBlockSize = 128;

// Copies as much of the answer as the host's buffer holds and returns that count; a shorter buffer
// truncates silently, which is how callers honour allocation lengths.
std::size_t Put(std::span<std::uint8_t> out, std::span<const std::uint8_t> answer) {
  const std::size_t n = std::min(out.size(), answer.size());
  std::copy_n(answer.begin(), n, out.begin());
  return n;
}

// An outcome that never reached a SCSI status: transport failure with the errno value, ENODEV for
// no power or a dead drive, ETIMEDOUT for an aborted hang.
platform::ScsiOutcome TransportFailure(int error) {
  platform::ScsiOutcome outcome;
  outcome.transportOk = false;
  outcome.osError = error;
  return outcome;
}

}  // namespace

// Policies follow MMC: INQUIRY, GET EVENT STATUS NOTIFICATION and REQUEST SENSE are served
// during a unit attention; identity and status commands answer while the firmware boots.
const SimulatedDrive::OpcodeEntry SimulatedDrive::kEntries[] = {
    {0x00, "TEST UNIT READY", kServedWhileBooting, &SimulatedDrive::testUnitReady},
    {0x03, "REQUEST SENSE", kServedInUnitAttention | kServedWhileBooting,
     &SimulatedDrive::requestSense},
    {0x12, "INQUIRY", kServedInUnitAttention | kServedWhileBooting, &SimulatedDrive::inquiry},
    {0x1B, "START STOP UNIT", 0, &SimulatedDrive::startStopUnit},
    {0x3B, "WRITE BUFFER", 0, &SimulatedDrive::writeBuffer},
    {0x3C, "READ BUFFER", 0, &SimulatedDrive::readBuffer},
    {0x4A, "GET EVENT STATUS NOTIFICATION", kServedInUnitAttention | kServedWhileBooting,
     &SimulatedDrive::getEventStatus},
    {0x51, "READ DISC INFORMATION", kNeedsMedium, &SimulatedDrive::readDiscInformation},
    {0x5B, "CLOSE TRACK/SESSION", kNeedsMedium, &SimulatedDrive::closeSession},
    {0xDF, "FLASH ACCESS", 0, &SimulatedDrive::flashCommands},
    {0xF0, "UNLOCK IMAGE LOAD", kSpecialModelOnly, &SimulatedDrive::unlockImageLoad},
    {0xF2, "BLOCK DOWNLOAD", 0, &SimulatedDrive::download},
    {0xF3, "READ EXTENDED REVISION", kServedWhileBooting, &SimulatedDrive::readExtendedRevision},
    {0xFA, "LOAD IMAGE CHUNK", kSpecialModelOnly, &SimulatedDrive::loadImageChunk},
};

// Built once on first call from kEntries into a lookup indexed by opcode; unlisted opcodes stay
// null, which dispatch answers with an invalid-opcode sense.
const std::array<const SimulatedDrive::OpcodeEntry*, 256>& SimulatedDrive::Table() {
  static const std::array<const OpcodeEntry*, 256> table = [] {
    std::array<const OpcodeEntry*, 256> t{};
    for (const OpcodeEntry& entry : kEntries) t[entry.opcode] = &entry;
    return t;
  }();
  return table;
}

// Members are initialised in declaration order, so power_, storage_ and cells_ exist before
// bootMode_ asks the storage whether the main firmware is whole, and programmer_ is built over
// cells_. The handshake seed uses the same id hash as a generated firmware.
SimulatedDrive::SimulatedDrive(DriveConfig config, const platform::Clock& clock)
    : config_(std::move(config)),
      clock_(&clock),
      power_(config_.faults),
      storage_(OpenFlash(config_)),
      cells_(*storage_, power_),
      bootMode_(!storage_->whole()),
      unit_(config_, clock.now()),
      programmer_(config_, cells_),
      handshake_(config_.handshakeTable,
                 static_cast<std::uint32_t>(std::hash<std::string>{}(config_.id))),
      faults_(config_.faults) {
  // identity_ is set only here and on a restart, so INQUIRY reports what the flash held at the
  // last start, not what later writes put there.
  refreshIdentity();
}

void SimulatedDrive::refreshIdentity() {
  if (bootMode_) {
    // The boot block knows the model it belongs to, not the firmware it would start.
    identity_ = ConfiguredIdentity(config_);
    // E.g. the configured vendor and product stay, but the revision reads "0000" and the vendor
    // info is empty.
    identity_.revision = kBootRevision;
    identity_.vendorInfo.clear();
    return;
  }
  // A drive reports what the INQUIRY record of its running firmware says.
  identity_ = FindInquiryRecord(programmer_.flash()).value_or(ConfiguredIdentity(config_));
}

void SimulatedDrive::afterProgramming() {
  // Without power nothing restarts; the record keeps saying the programming never ended.
  if (!power_.on()) return;
  // Runs after a successful programming step or on leaving flash mode; the drive stays in its boot
  // block when the cells report no completed restart.
  bootMode_ = !cells_.restarted();
  // Sets a power-on unit attention and a becoming-ready phase of restartSeconds, then resets
  // programmer and handshake state before the identity is read again.
  unit_.restart(clock_->now(), config_.restartSeconds);
  programmer_.restart();
  handshake_.reset();
  refreshIdentity();
}

platform::ScsiOutcome SimulatedDrive::execute(const platform::ScsiCommand& command,
                                              std::chrono::nanoseconds* takes) {
  // Held for the whole command except a real hang sleep, so commands from several threads run one
  // at a time.
  std::unique_lock lock(mutex_);
  const std::span<const std::uint8_t> cdb = command.cdbBytes();
  LoggedCommand entry;
  // The log keeps at most 12 CDB bytes; longer blocks are cut and shorter ones leave zeros behind.
  std::copy_n(command.cdb.begin(), std::min<std::size_t>(12, command.cdbLength), entry.cdb.begin());
  entry.direction = command.direction;
  entry.length = static_cast<std::uint32_t>(command.data.size());
  // Every return path goes through record, so the log sees each outcome and its sense; logging_ is
  // checked at that moment.
  auto record = [&](const platform::ScsiOutcome& outcome, Sense sense) {
    entry.transportOk = outcome.transportOk;
    entry.sense = sense;
    if (logging_) log_.push_back(entry);
    return outcome;
  };

  // Power is asked before any fault decision, so a drive without power answers nothing and the
  // host sees ENODEV.
  if (!power_.command()) return record(TransportFailure(ENODEV), {});
  const FaultDecision fault = faults_.beforeCommand(cdb);
  if (fault.action == FaultDecision::Action::Dead) return record(TransportFailure(ENODEV), {});
  // HostError throws out of execute: a failure in the host's own path rather than an answer from
  // the drive.
  if (fault.action == FaultDecision::Action::HostError) {
    throw std::runtime_error("simulated host error on a " + std::string(CommandKind(cdb)) +
                             " command");
  }
  if (fault.action == FaultDecision::Action::Hang) {
    // The host's timeout wins when set; otherwise the fault's own duration is the limit. E.g. a 10
    // s timeout and a 30 s hang abort after 10 s with ETIMEDOUT; with answersLate the same hang
    // waits 30 s and then runs the command.
    const double limit = command.timeoutSeconds > 0 ? command.timeoutSeconds : fault.seconds;
    const bool aborted = !fault.answersLate && fault.seconds > limit;
    const double waited = aborted ? limit : fault.seconds;
    const auto duration =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(waited));
    if (takes) {
      *takes += duration;
    } else {
      // Unlocking around the sleep lets observers and other threads use the drive while this
      // command hangs, so state may change before it continues.
      lock.unlock();
      clock_->sleepFor(duration);
      lock.lock();
    }
    // The host gives up at its time-out and aborts the command.
    if (aborted) return record(TransportFailure(ETIMEDOUT), {});
  }

  // Only the buffer matching the direction is set; the other stays empty, so handlers see no data
  // in the wrong direction.
  Request request{cdb, {}, {}};
  if (command.direction == DataDirection::Out) request.out = command.data;
  if (command.direction == DataDirection::In) request.in = command.data;
  // A Fail fault skips the handler entirely: no state changes and the injected sense is returned.
  Reply reply = fault.action == FaultDecision::Action::Fail ? Reply::Fail(sense::kInjectedFailure)
                                                            : dispatch(request);
  // A drive whose power failed while it worked never answers the command.
  if (!power_.on()) return record(TransportFailure(ENODEV), {});

  platform::ScsiOutcome outcome;
  outcome.transportOk = true;
  if (reply.sense.good()) {
    outcome.scsiStatus = platform::kStatusGood;
    // Transferred is capped at the host buffer size, so a handler's larger count never reports
    // more bytes than exist.
    outcome.transferred =
        std::min<std::uint32_t>(reply.transferred, static_cast<std::uint32_t>(command.data.size()));
  } else {
    outcome.scsiStatus = platform::kStatusCheckCondition;
    // Fixed-format sense data: response code 0x70 in byte 0, sense key in byte 2, additional
    // length 10 in byte 7 (18 bytes in all), ASC and ASCQ in bytes 12 and 13.
    std::array<std::uint8_t, 18> senseBytes{};
    senseBytes[0] = 0x70;
    senseBytes[2] = reply.sense.key;
    senseBytes[7] = 10;
    senseBytes[12] = reply.sense.asc;
    senseBytes[13] = reply.sense.ascq;
    outcome.setSense(senseBytes);
  }
  return record(outcome, reply.sense);
}

std::size_t SimulatedDrive::DataOutLength(std::span<const std::uint8_t> cdb) {
  // Decodes the data-out length straight from the CDB, matching what the handlers take; a block
  // shorter than 12 bytes sends none.
  if (cdb.size() < 12) return 0;
  switch (cdb[0]) {
    case 0x3B:
      // The program controls only start programming and send no data; other WRITE BUFFER controls
      // send the 24-bit length at bytes 6 to 8.
      if (cdb[9] == protocol::kControlProgram || cdb[9] == protocol::kControlProgramAlternate) {
        return 0;
      }
      return Be24(cdb, 6);
    case 0xF2:
      // Only the block subcommand 0x03 sends data, its 16-bit length at bytes 8 and 9, as
      // download() reads it.
      return cdb[1] == 0x03 ? Be16(cdb, 8) : 0;
    case 0xFA:
      return protocol::kImageChunkSize;
    case 0xDF:
      // Only the handshake answer subcommand sends data, a fixed 128-byte block.
      return cdb[1] == 0x00 && cdb[2] == 0x0A && cdb[3] == 0x01 ? kAnswerBlockSize : 0;
    default:
      return 0;
  }
}

Reply SimulatedDrive::dispatch(const Request& request) {
  const OpcodeEntry* entry = Table()[request.cdb[0]];
  // Checks run in a fixed order: unknown or model-gated opcode, then unit attention, then booting,
  // then medium. An invalid opcode therefore never consumes a pending attention, and an attention
  // is reported before a becoming-ready error.
  if (!entry || ((entry->policy & kSpecialModelOnly) && !config_.specialModel)) {
    return Reply::Fail(sense::kInvalidOpcode);
  }
  if (!(entry->policy & kServedInUnitAttention)) {
    // Taking the attention clears it, so the next such command goes on; entries flagged
    // kServedInUnitAttention leave it pending.
    if (auto attention = unit_.takeUnitAttention()) return Reply::Fail(*attention);
  }
  const auto now = clock_->now();
  if (!(entry->policy & kServedWhileBooting) && unit_.booting(now)) {
    return Reply::Fail(sense::kBecomingReady);
  }
  if (entry->policy & kNeedsMedium) {
    const Sense readiness = unit_.readiness(now);
    if (!readiness.good()) return Reply::Fail(readiness);
  }
  // Calls the handler through the entry's member-function pointer.
  return (this->*entry->handler)(request);
}

// ---- Standard commands ----

Reply SimulatedDrive::testUnitReady(const Request&) {
  // dispatch has already taken any unit attention, because this entry lacks
  // kServedInUnitAttention; only booting, tray, disc and spin-up are left to report.
  const Sense readiness = unit_.readiness(clock_->now());
  return readiness.good() ? Reply::Good() : Reply::Fail(readiness);
}

Reply SimulatedDrive::requestSense(const Request& request) {
  std::array<std::uint8_t, 18> answer{};
  answer[0] = 0x70;
  answer[7] = 10;
  // Reports and clears a pending unit attention; with none, key and codes stay zero. Errors of
  // earlier commands are not kept for it.
  if (auto attention = unit_.takeUnitAttention()) {
    answer[2] = attention->key;
    answer[12] = attention->asc;
    answer[13] = attention->ascq;
  }
  // Allocation length is CDB byte 4, further cut to the host buffer; e.g. allocation 8 returns
  // only the first 8 of the 18 bytes.
  const std::size_t allocation = request.cdb[4];
  return Reply::Good(
      std::uint32_t(Put(request.in.first(std::min(allocation, request.in.size())), answer)));
}

Reply SimulatedDrive::inquiry(const Request& request) {
  // Any of the low two bits of byte 1 is rejected, so only the standard and extended answers are
  // served.
  if (request.cdb[1] & 0x03) return Reply::Fail(sense::kInvalidFieldInCdb);
  const std::size_t allocation = request.cdb[4];
  const auto out = request.in.first(std::min(allocation, request.in.size()));
  // Control byte 0x40 asks for the extended answer.
  const std::size_t n = request.cdb[5] == 0x40 ? ExtendedInquiryAnswer(identity_, config_, out)
                                               : StandardInquiry(identity_, out);
  return Reply::Good(std::uint32_t(n));
}

Reply SimulatedDrive::startStopUnit(const Request& request) {
  const std::uint8_t flags = request.cdb[4];
  // Byte 4 bit 1 is LoEj and bit 0 Start; e.g. 0x02 ejects, 0x03 loads, 0x01 only clears the
  // stopped state.
  const Sense result = unit_.startStop(flags & 0x02, flags & 0x01, clock_->now());
  return result.good() ? Reply::Good() : Reply::Fail(result);
}

Reply SimulatedDrive::getEventStatus(const Request& request) {
  if (!(request.cdb[1] & 0x01)) return Reply::Fail(sense::kInvalidFieldInCdb);  // polled only
  std::array<std::uint8_t, 8> answer{};
  std::size_t length = 4;
  // Bit 4 of byte 4 requests the media class: 0x10 yields an 8-byte answer with the media status,
  // a request without it a 4-byte no-event header.
  if (request.cdb[4] & 0x10) {
    answer[1] = 6;     // event data length
    answer[2] = 0x04;  // media class
    answer[4] = 0;     // no change
    answer[5] = unit_.mediaStatus();
    length = 8;
  } else {
    answer[1] = 2;
    answer[2] = 0x80;  // no event available
  }
  answer[3] = 0x10;  // supported: media class
  // Allocation length at bytes 7 and 8, cut further by the host buffer.
  const std::size_t allocation = Be16(request.cdb, 7);
  return Reply::Good(std::uint32_t(Put(request.in.first(std::min(allocation, request.in.size())),
                                       std::span(answer).first(length))));
}

Reply SimulatedDrive::readDiscInformation(const Request& request) {
  std::array<std::uint8_t, 34> answer{};
  // The length 32 counts the bytes after the length field, making 34 in all.
  answer[1] = 32;
  answer[2] = unit_.disc() == DiscKind::Blank ? 0x00 : 0x0E;  // empty, or complete
  answer[3] = 1;
  // Background format status sits in the low two bits of byte 7; e.g. a disc configured as
  // Formatting reads 2 until enough CLOSE TRACK/SESSION commands drop it to 1.
  answer[7] = unit_.backgroundFormat() & 0x03;
  const std::size_t allocation = Be16(request.cdb, 7);
  return Reply::Good(
      std::uint32_t(Put(request.in.first(std::min(allocation, request.in.size())), answer)));
}

Reply SimulatedDrive::closeSession(const Request&) {
  // The returned sense is ignored; the call counts the command and may stop a background format.
  unit_.closeSession();
  return Reply::Good();
}

// ---- Buffer and flash ----

Reply SimulatedDrive::readBuffer(const Request& request) {
  // Mode (low five bits of byte 1) must be 0x01 and buffer ID 0x01; anything else fails.
  if ((request.cdb[1] & 0x1F) != 0x01 || request.cdb[2] != 0x01) {
    return Reply::Fail(sense::kInvalidFieldInCdb);
  }
  const std::uint32_t offset = Be24(request.cdb, 3);
  // Length from bytes 6 to 8, cut to the host buffer before the programmer fills it.
  const std::size_t length = std::min<std::size_t>(Be24(request.cdb, 6), request.in.size());
  const auto out = request.in.first(length);
  Reply reply = programmer_.readBuffer(offset, out);
  // Fault corruption applies only after a good read, to the bytes handed to the host.
  if (reply.sense.good()) faults_.afterRead(ReadSource::Buffer, offset, out);
  return reply;
}

Reply SimulatedDrive::writeBuffer(const Request& request) {
  if ((request.cdb[1] & 0x1F) != 0x05 || request.cdb[2] != 0x01) {
    return Reply::Fail(sense::kInvalidFieldInCdb);
  }
  const std::uint8_t control = request.cdb[9];
  // The program controls commit what was buffered, passing byte 10 to the programmer; only a good
  // result restarts the drive.
  if (control == protocol::kControlProgram || control == protocol::kControlProgramAlternate) {
    const Reply reply = programmer_.program(request.cdb[10], control);
    if (reply.sense.good()) afterProgramming();
    return reply;
  }
  const std::uint32_t offset = Be24(request.cdb, 3);
  const std::size_t length = Be24(request.cdb, 6);
  // A host that sends less than the block announces has broken the protocol.
  if (request.out.size() < length) return Reply::Fail(sense::kInvalidFieldInCdb);
  // Bytes beyond the announced length are ignored.
  return programmer_.writeBuffer(offset, request.out.first(length), control);
}

Reply SimulatedDrive::download(const Request& request) {
  // True when the running revision starts with '0', which includes the boot identity "0000".
  const bool alwaysOpen = !identity_.revision.empty() && identity_.revision.front() == '0';
  switch (request.cdb[1]) {
    case 0x01:
      return programmer_.downloadEnter();
    case 0x03:
      // Block: 32-bit address at bytes 2 to 5 and 16-bit length at bytes 8 and 9.
      return programmer_.downloadBlock(Be32(request.cdb, 2), Be16(request.cdb, 8), request.out,
                                       alwaysOpen);
    case 0x04: {
      // Program takes the 32-bit field at bytes 6 to 9; only a good result restarts the drive.
      const Reply reply = programmer_.downloadProgram(Be32(request.cdb, 6), alwaysOpen);
      if (reply.sense.good()) afterProgramming();
      return reply;
    }
    default:
      return Reply::Fail(sense::kInvalidFieldInCdb);
  }
}

Reply SimulatedDrive::flashCommands(const Request& request) {
  const auto& cdb = request.cdb;
  // Every read answer below is limited to kFlashReadSize and to the host buffer.
  const auto out =
      request.in.first(std::min<std::size_t>(protocol::kFlashReadSize, request.in.size()));
  if (cdb[1] == 0x11 && cdb[2] == 0x00) {
    std::array<std::uint8_t, protocol::kFlashReadSize> answer{};
    // With FlashIdSource::None the answer stays all zero.
    if (config_.flashIdSource != FlashIdSource::None) {
      std::copy(config_.flashId.begin(), config_.flashId.end(), answer.begin());
    }
    return Reply::Good(std::uint32_t(Put(out, answer)));
  }
  if (cdb[1] == 0x11 && cdb[2] == 0x01) {
    if (!config_.flashMapReadable) return Reply::Fail(sense::kInvalidFieldInCdb);
    std::array<std::uint8_t, protocol::kFlashReadSize> answer{};
    // At most 15 areas are listed: each takes 8 bytes from byte 2, start then end, both
    // big-endian; e.g. area 1 occupies bytes 10 to 17.
    const std::size_t count = std::min<std::size_t>(config_.flashMap.size(), 15);
    answer[0] = std::uint8_t(count);
    for (std::size_t i = 0; i < count; ++i) {
      const FlashArea& area = config_.flashMap[i];
      const std::size_t at = 2 + 8 * i;
      for (int b = 0; b < 4; ++b) {
        // b=0 takes the top byte (shift 24), b=3 the lowest.
        answer[at + std::size_t(b)] = std::uint8_t(area.start >> (24 - 8 * b));
        answer[at + 4 + std::size_t(b)] = std::uint8_t(area.end >> (24 - 8 * b));
      }
    }
    return Reply::Good(std::uint32_t(Put(out, answer)));
  }
  if (cdb[1] == 0x83) {
    if (cdb[4] != 0xFF) return Reply::Fail(sense::kInvalidFieldInCdb);
    // Bank from byte 6 times the bank size plus the 16-bit offset in bytes 7 and 8; e.g. bank 2,
    // offset 0x0100 gives 2*kFlashBankSize+0x100. Byte 4 must be 0xFF.
    const std::uint64_t address = std::uint64_t(cdb[6]) * protocol::kFlashBankSize + Be16(cdb, 7);
    Reply reply = programmer_.readFlash(address, out);
    if (reply.sense.good()) faults_.afterRead(ReadSource::Flash, address, out);
    return reply;
  }
  // 0x89 returns the handshake table, subcommand 0x0A/0x00 the challenge, and 0x0A/0x01 takes the
  // host's answer from the data-out.
  if (cdb[1] == 0x89) return Reply::Good(std::uint32_t(handshake_.table(out)));
  if (cdb[1] == 0x00 && cdb[2] == 0x0A && cdb[3] == 0x00) {
    return Reply::Good(std::uint32_t(handshake_.challenge(out)));
  }
  if (cdb[1] == 0x00 && cdb[2] == 0x0A && cdb[3] == 0x01) return handshake_.answer(request.out);
  return Reply::Fail(sense::kInvalidFieldInCdb);
}

Reply SimulatedDrive::readExtendedRevision(const Request& request) {
  if (request.cdb[1] != 0x0E || request.cdb[2] != 0x02) {
    return Reply::Fail(sense::kInvalidFieldInCdb);
  }
  std::array<std::uint8_t, 16> answer{};
  // In boot mode the suffix is dropped, so the answer is just "0000"; otherwise it is revision
  // plus suffix, cut to 15 characters so the last byte stays zero.
  const std::string suffix = bootMode_ ? std::string() : config_.longRevisionSuffix;
  const std::string text = (identity_.revision + suffix).substr(0, 15);
  std::copy(text.begin(), text.end(), answer.begin());
  // Only the host buffer limits the copy; no allocation length is read from the CDB.
  return Reply::Good(std::uint32_t(Put(request.in, answer)));
}

Reply SimulatedDrive::unlockImageLoad(const Request& request) {
  const Reply reply = programmer_.unlock(request.cdb);
  if (!reply.sense.good()) return reply;
  std::array<std::uint8_t, 32> answer{};
  // After a good unlock the answer is 32 zero bytes.
  return Reply::Good(std::uint32_t(Put(request.in, answer)));
}

Reply SimulatedDrive::loadImageChunk(const Request& request) {
  bool programmed = false;
  const Reply reply = programmer_.loadChunk(request.cdb, request.out, programmed);
  // loadChunk sets programmed when programming happened; the restart follows even if the reply
  // carries an error.
  if (programmed) afterProgramming();
  return reply;
}

std::span<std::uint8_t> SimulatedDrive::flashCells() {
  std::lock_guard lock(mutex_);
  return storage_->cells();
}

// The same power gate execute() asks first, for commands arriving through the flash window.
bool SimulatedDrive::takeCommand() {
  std::lock_guard lock(mutex_);
  return power_.command();
}

bool SimulatedDrive::powered() const {
  return power_.on();
}

bool SimulatedDrive::bootMode() const {
  std::lock_guard lock(mutex_);
  return bootMode_;
}

// Runs the same restart as a finished programming, so boot mode and identity follow the flash
// contents; without power nothing changes.
void SimulatedDrive::restartFromFlash() {
  std::lock_guard lock(mutex_);
  afterProgramming();
}

// ---- Observation ----

std::vector<std::uint8_t> SimulatedDrive::flash() const {
  std::lock_guard lock(mutex_);
  // Copies the programmer's view of the flash under the lock.
  return {programmer_.flash().begin(), programmer_.flash().end()};
}

FirmwareIdentity SimulatedDrive::identity() const {
  std::lock_guard lock(mutex_);
  return identity_;
}

std::vector<LoggedCommand> SimulatedDrive::commands() const {
  std::lock_guard lock(mutex_);
  // A copy, so callers can inspect it while commands continue.
  return log_;
}

void SimulatedDrive::clearCommands() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void SimulatedDrive::setLogging(bool on) {
  std::lock_guard lock(mutex_);
  // Turning logging off stops new entries but keeps those already logged.
  logging_ = on;
}

std::vector<ProgramEvent> SimulatedDrive::programEvents() const {
  std::lock_guard lock(mutex_);
  return programmer_.programEvents();
}

std::optional<int> SimulatedDrive::acceptedProfile() const {
  std::lock_guard lock(mutex_);
  return programmer_.acceptedProfile();
}

bool SimulatedDrive::trayOpen() const {
  std::lock_guard lock(mutex_);
  return unit_.trayOpen();
}

bool SimulatedDrive::discPresent() const {
  std::lock_guard lock(mutex_);
  return unit_.discPresent();
}

std::uint8_t SimulatedDrive::backgroundFormat() const {
  std::lock_guard lock(mutex_);
  return unit_.backgroundFormat();
}

int SimulatedDrive::closeSessions() const {
  std::lock_guard lock(mutex_);
  return unit_.closeSessions();
}

int SimulatedDrive::handshakesAccepted() const {
  std::lock_guard lock(mutex_);
  return handshake_.accepted();
}

int SimulatedDrive::handshakesRejected() const {
  std::lock_guard lock(mutex_);
  return handshake_.rejected();
}

}  // namespace zelkor::sim
