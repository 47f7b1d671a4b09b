// The command set: each operation copies its template, patches its argument bytes and sends.
#include <algorithm>
#include <chrono>

#include "atapi/atapi_device.h"
#include "atapi/bytes.h"

namespace zelkor::atapi {

using platform::DataDirection;

namespace {

Cdb Template(Command command) {
  return TemplateOf(command).cdb;
}

// The two control values under which WriteBufferBank programs what the drive's buffer holds
// instead of transferring data.
bool IsProgramControl(std::uint8_t control) {
  return control == protocol::kControlProgram || control == protocol::kControlProgramAlternate;
}

}  // namespace

// Returns a fresh copy of the command's template, so patching argument bytes never changes the
// stored template.
std::uint8_t AtapiDevice::SendNoData(const Cdb& cdb) {
  // On 64-bit Windows a command without data only travels as a short data-in transfer.
  if (osInfo.IsWow64()) return SendCommand(cdb, DataDirection::In, kNoDataLengthOnWow64);
  return SendCommand(cdb, DataDirection::None, 0);
}

// The data direction comes from the command's template, not from the caller. A no-data template
// ignores length and goes through SendNoData, so its Wow64 handling applies.
std::uint8_t AtapiDevice::Send(Command command, const Cdb& cdb, std::uint32_t length) {
  const DataDirection direction = TemplateOf(command).direction;
  if (direction == DataDirection::None) return SendNoData(cdb);
  return SendCommand(cdb, direction, length);
}

// Makes up to three attempts and stops at the first success. The result is 0 only when all three
// failed, and last then holds the sense of the third attempt.
std::uint8_t AtapiDevice::SendThreeTimes(Command command, const Cdb& cdb, std::uint32_t length) {
  std::uint8_t result = 0;
  for (int attempt = 0; attempt < 3 && !result; ++attempt) result = Send(command, cdb, length);
  return result;
}

// ---- Standard commands ----

std::uint8_t AtapiDevice::TestUnitReady() {
  return SendNoData(Template(Command::TestUnitReady));
}

// cmdDt and evpd keep only their low bit, packed as bits 1 and 0 of byte 1 (cmdDt 1 with evpd 1
// gives 0x03). allocation is both byte 4 and the transfer length, so at most 255 bytes come back.
std::uint8_t AtapiDevice::Inquiry(std::uint8_t cmdDt, std::uint8_t evpd, std::uint8_t page,
                                  std::uint8_t allocation, std::uint8_t control) {
  Cdb cdb = Template(Command::Inquiry);
  cdb[1] = std::uint8_t(((cmdDt & 1) << 1) | (evpd & 1));
  cdb[2] = page;
  cdb[4] = allocation;
  cdb[5] = control;
  return Send(Command::Inquiry, cdb, allocation);
}

// Byte 4 packs the power condition into the high nibble, LoEj into bit 1 and Start into bit 0. For
// example, loej 1 with start 0 gives 0x02, the value EjectTray sends.
std::uint8_t AtapiDevice::StartStopUnit(std::uint8_t immed, std::uint8_t powerCondition,
                                        std::uint8_t loej, std::uint8_t start) {
  Cdb cdb = Template(Command::StartStopUnit);
  cdb[1] = immed & 1;
  cdb[4] = std::uint8_t(((powerCondition & 0x0F) << 4) | ((loej & 1) << 1) | (start & 1));
  return Send(Command::StartStopUnit, cdb, 0);
}

// allocation is written big-endian into bytes 7 and 8 and is also the data-in length.
std::uint8_t AtapiDevice::GetEventStatus(std::uint8_t polled, std::uint8_t classRequest,
                                         std::uint16_t allocation, std::uint8_t control) {
  Cdb cdb = Template(Command::GetEventStatus);
  cdb[1] = polled & 1;
  cdb[4] = classRequest;
  PutBe16(cdb, 7, allocation);
  cdb[9] = control;
  return Send(Command::GetEventStatus, cdb, allocation);
}

std::uint8_t AtapiDevice::ReadDiscInfo(std::uint16_t allocation, std::uint8_t control) {
  Cdb cdb = Template(Command::ReadDiscInfo);
  PutBe16(cdb, 7, allocation);
  cdb[9] = control;
  return Send(Command::ReadDiscInfo, cdb, allocation);
}

// closeFunction keeps only its low three bits, and number goes big-endian into bytes 4 and 5. No
// data moves.
std::uint8_t AtapiDevice::CloseSession(std::uint8_t immed, std::uint8_t closeFunction,
                                       std::uint16_t number, std::uint8_t control) {
  Cdb cdb = Template(Command::CloseSession);
  cdb[1] = immed & 1;
  cdb[2] = closeFunction & 0x07;
  PutBe16(cdb, 4, number);
  cdb[9] = control;
  return Send(Command::CloseSession, cdb, 0);
}

// Offset and length are cut to 24 bits before being written big-endian. A length of 0x01000010
// becomes 0x000010, so only 16 bytes are asked for.
std::uint8_t AtapiDevice::ReadBuffer(std::uint32_t offset, std::uint32_t length) {
  Cdb cdb = Template(Command::ReadBuffer);
  length &= 0xFFFFFF;
  PutBe24(cdb, 3, offset & 0xFFFFFF);
  PutBe24(cdb, 6, length);
  return SendThreeTimes(Command::ReadBuffer, cdb, length);
}

// Bank 0xFF means no bank, and WriteBufferBank then puts 0 in byte 10.
std::uint8_t AtapiDevice::WriteBuffer(std::uint32_t offset, std::uint32_t length,
                                      std::uint8_t control) {
  return WriteBufferBank(offset, length, 0xFF, control);
}

// Uses the same 24-bit cut as ReadBuffer. Bank 0xFF and bank 0 both put 0 in byte 10, so the drive
// sees them alike.
std::uint8_t AtapiDevice::WriteBufferBank(std::uint32_t offset, std::uint32_t length,
                                          std::uint8_t bank, std::uint8_t control) {
  Cdb cdb = Template(Command::WriteBufferBank);
  length &= 0xFFFFFF;
  PutBe24(cdb, 3, offset & 0xFFFFFF);
  PutBe24(cdb, 6, length);
  cdb[9] = control;
  cdb[10] = bank == 0xFF ? 0 : bank;
  // Programming moves no data: the drive takes what its buffer already holds.
  if (IsProgramControl(control)) {
    // Makes up to three attempts through SendNoData, so no data phase is set up whatever the
    // template's direction.
    std::uint8_t result = 0;
    for (int attempt = 0; attempt < 3 && !result; ++attempt) result = SendNoData(cdb);
    return result;
  }
  return SendThreeTimes(Command::WriteBufferBank, cdb, length);
}

// ---- Vendor commands ----

std::uint8_t AtapiDevice::DownloadEnter() {
  return Send(Command::DownloadEnter, Template(Command::DownloadEnter), 0);
}

// The caller has already placed length bytes at the start of outBuffer. The function returns 0
// with last cleared when those bytes plus the two checksum bytes would not fit.
std::uint8_t AtapiDevice::DownloadBlock(std::uint32_t address, std::uint32_t length) {
  // The checksum travels behind the data; both must fit the buffer and the 16-bit length.
  if (std::size_t(length) + 2 > outBuffer.size() || length + 2 > 0xFFFF) {
    ForgetLastCommand();
    return 0;
  }
  // The checksum is the byte sum modulo 65536, appended low byte first. Bytes FF FF 03 sum to
  // 0x0201 and are followed by 01 02. The length field counts the two checksum bytes.
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < length; ++i) sum = std::uint16_t(sum + outBuffer[i]);
  outBuffer[length] = std::uint8_t(sum & 0xFF);
  outBuffer[length + 1] = std::uint8_t(sum >> 8);
  Cdb cdb = Template(Command::DownloadBlock);
  PutBe32(cdb, 2, address);
  PutBe16(cdb, 8, length + 2);
  return Send(Command::DownloadBlock, cdb, length + 2);
}

std::uint8_t AtapiDevice::DownloadProgram(std::uint32_t size) {
  Cdb cdb = Template(Command::DownloadProgram);
  PutBe32(cdb, 6, size);
  return Send(Command::DownloadProgram, cdb, 0);
}

std::uint8_t AtapiDevice::ReadFlashIdBlock() {
  return Send(Command::ReadFlashIdBlock, Template(Command::ReadFlashIdBlock), kVendorAnswerLength);
}

std::uint8_t AtapiDevice::ReadFlashMap() {
  return Send(Command::ReadFlashMap, Template(Command::ReadFlashMap), kVendorAnswerLength);
}

std::uint8_t AtapiDevice::ReadFlash(std::uint8_t bank, std::uint16_t offset) {
  Cdb cdb = Template(Command::ReadFlash);
  cdb[6] = bank;
  PutBe16(cdb, 7, offset);
  return Send(Command::ReadFlash, cdb, kVendorAnswerLength);
}

std::uint8_t AtapiDevice::ReadExtRevision() {
  return Send(Command::ReadExtRevision, Template(Command::ReadExtRevision), kExtRevisionLength);
}

std::uint8_t AtapiDevice::ReadHandshakeTable(std::uint8_t a, std::uint8_t b) {
  Cdb cdb = Template(Command::ReadHandshakeTable);
  cdb[7] = a;
  cdb[8] = b;
  return Send(Command::ReadHandshakeTable, cdb, kVendorAnswerLength);
}

std::uint8_t AtapiDevice::ReadChallenge() {
  return Send(Command::ReadChallenge, Template(Command::ReadChallenge), kVendorAnswerLength);
}

std::uint8_t AtapiDevice::SendAnswer() {
  return Send(Command::SendAnswer, Template(Command::SendAnswer), kVendorAnswerLength);
}

std::uint8_t AtapiDevice::UnlockImageLoad() {
  return Send(Command::UnlockImageLoad, Template(Command::UnlockImageLoad), kUnlockAnswerLength);
}

// The same sum is written big-endian at bytes 1 to 4 and again at bytes 7 to 10, with position at
// byte 5 between them. The transfer is always one image chunk long.
std::uint8_t AtapiDevice::LoadImageChunk(std::uint32_t sum, std::uint8_t position) {
  Cdb cdb = Template(Command::LoadImageChunk);
  PutBe32(cdb, 1, sum);
  cdb[5] = position;
  PutBe32(cdb, 7, sum);
  return Send(Command::LoadImageChunk, cdb, protocol::kImageChunkSize);
}

// ---- Composite operations ----

double AtapiDevice::WaitElapsed(std::int64_t startNanoseconds) {
  // Without a performance counter every stopwatch reading is 0; the machine's plain time
  // still bounds the wait.
  if (waitTimer.Unavailable()) {
    // The clock count is taken as nanoseconds, as WaitReady records its start, so the difference
    // divided by 1e9 is seconds.
    return double(services_.clock->now().count() - startNanoseconds) / 1e9;
  }
  return waitTimer.Lap();
}

// A limit of 0 or less waits with no bound. Polling every 300 ms continues while the drive reports
// becoming ready (sense 2/04) or a unit attention (sense 6). Any other answer, success or error,
// ends the loop with 1, and only a timeout gives 0.
std::uint8_t AtapiDevice::WaitReady(double seconds) {
  const bool limited = seconds > 0.0;
  const std::int64_t start = services_.clock->now().count();
  if (limited) waitTimer.Start(true);
  bool timedOut = false;
  for (;;) {
    TestUnitReady();
    const bool becomingReady = last.senseKey == 2 && last.asc == 0x04;
    const bool unitAttention = last.senseKey == 6;
    if (!becomingReady && !unitAttention) break;
    if (limited && WaitElapsed(start) >= seconds) {
      timedOut = true;
      break;
    }
    services_.clock->sleepFor(std::chrono::milliseconds(300));
  }
  // This extra TestUnitReady leaves the freshest sense in last, which callers such as IsNoMedium
  // then test.
  TestUnitReady();
  if (limited) waitTimer.Stop();
  return timedOut ? 0 : 1;
}

void AtapiDevice::ClearUnitAttention() {
  // A drive reports each unit attention once; one that reports it on every command is broken,
  // and must not hold the program forever.
  for (int attempt = 0; attempt < 64; ++attempt) {
    // Stops at the first success or the first answer that is not a unit attention. After 64 unit
    // attentions in a row it gives up without a result.
    if (TestUnitReady() || last.senseKey != 6) return;
  }
}

// Waits up to 30 s, then answers 1 only for sense key 2 with code 0x3A, medium not present. A
// drive still becoming ready when the wait ends answers 0.
std::uint8_t AtapiDevice::IsNoMedium() {
  WaitReady(30);
  return LastSenseIs(2, 0x3A);
}

// Sends a polled, media-class event request of 8 bytes, whose answer has bit 0 of byte 5 as the
// tray-open flag. A failed command counts as closed.
std::uint8_t AtapiDevice::IsTrayOpen() {
  return GetEventStatus(1, 0x10, 8, 0) && (inBuffer[5] & 0x01) ? 1 : 0;
}

std::uint8_t AtapiDevice::LoadTray() {
  return StartStopUnit(0, 0, 1, 1);
}

std::uint8_t AtapiDevice::EjectTray() {
  return StartStopUnit(0, 0, 1, 0);
}

std::uint8_t AtapiDevice::StopDisc() {
  return StartStopUnit(0, 0, 0, 0);
}

// Gives the two low bits of byte 7 of a 256-byte disc-information answer, a value from 0 to 3. It
// gives 4 when the command fails.
std::uint8_t AtapiDevice::ReadDiscStatus() {
  if (!ReadDiscInfo(256, 0)) return 4;
  return inBuffer[7] & 0x03;
}

}  // namespace zelkor::atapi
