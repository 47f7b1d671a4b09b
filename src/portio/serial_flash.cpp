/*
 * Drives a drive's serial flash through the register window its task file becomes in flash mode,
 * going through the guarded port operations. CheckFlashType must come first, after SetTaskFile: it
 * picks the window mode from the status byte and identifies the chip, which fixes family_, chip_
 * and flashSize_. Every later step builds a command from the family's column of kCommands into
 * command_, writes it into window positions with LoadSpiCommand, places any address and data
 * behind it, and has SendCommand clock it out and read answers back. UpdateFlash then reads back
 * the skip area, erases by the family's path, builds work_ and programs and verifies it page by
 * page. ReadFlash only reads.
 */
#include "portio/serial_flash.h"

#include <algorithm>
#include <cstring>

#include "portio/port_access.h"

namespace zelkor::portio {

namespace {

using namespace std::chrono_literals;

// Task-file offsets while the drive is in flash mode.
constexpr std::uint8_t kSelect = 6, kCommand = 7, kData = 3, kAddressLow = 4, kAddressHigh = 5;
// Window commands to +7.
constexpr std::uint8_t kLoad = 0x00, kStore = 0x01, kTransfer = 0x04, kEndTransfer = 0x05;

// Window positions of a serial command.
constexpr std::uint16_t kAddressAt = 1;   // 24-bit flash address, high byte first
constexpr std::uint16_t kDataAt = 4;      // program data, and answers after command + address
constexpr std::uint16_t kFastDataAt = 5;  // answers after a fast read (one dummy byte)
constexpr std::uint16_t kStatusAt = 1;    // the status after a one-byte command
// The flash size at which the erase goes sector by sector instead of erasing the whole chip, and
// at which family 2 programs two bytes a step.
constexpr std::uint32_t kTwoMegabytes = 0x200000;

// The status waits compare kWriteEnabledIdle and kIdle against the whole status byte, so any other
// bit that stays set keeps the poll going until the limit; only WaitWhileBusy looks at kBusyBit
// alone.
constexpr std::uint8_t kBusyBit = 0x01;
constexpr std::uint8_t kWriteEnabledIdle = 0x02;
constexpr std::uint8_t kIdle = 0x00;

// Tried in this order, first with a three-byte address and then without one; the first opcode
// whose answer matches a chip row wins.
constexpr std::uint8_t kIdOpcodes[] = {0x90, 0xAB, 0x15, 0x9F};

// Auto-increment programming of the SST parts.
constexpr std::uint8_t kWordProgram = 0xAD;
// These bypass the table: family 2's status-write opening, and the sector and chip erase that
// EraseFlash sends for families 6 and 8 whatever their columns hold.
constexpr std::uint8_t kEnableStatusWriteOpcode = 0x50;
constexpr std::uint8_t kSectorEraseOpcode = 0xD8;
constexpr std::uint8_t kChipEraseOpcode = 0xC7;

// One cell of the command table: a command byte, no command at all (the operation needs none
// on that family), or no way to do it on that family.
struct Cell {
  enum Kind : std::uint8_t { Byte, Nothing, Fails } kind;
  std::uint8_t opcode;
};
constexpr Cell B(std::uint8_t opcode) {
  return {Cell::Byte, opcode};
}
// kNothing lets BuildSpiCommand succeed with commandLength_ 0, so LoadSpiCommand writes nothing;
// kFails makes it return false and leaves command_ as it was.
constexpr Cell kNothing{Cell::Nothing, 0};
constexpr Cell kFails{Cell::Fails, 0};

// The families in column order.
constexpr std::uint8_t kFamilies[] = {1, 2, 3, 6, 7, 8, 9};

// Rows in the order of SpiOperation. The first six are the same for every family, which makes
// them usable before the chip is known (identification starts with a write disable).
constexpr Cell kCommands[][7] = {
    {B(0x06), B(0x06), B(0x06), B(0x06), B(0x06), B(0x06), B(0x06)},  // write enable
    {B(0x04), B(0x04), B(0x04), B(0x04), B(0x04), B(0x04), B(0x04)},  // write disable
    {B(0x05), B(0x05), B(0x05), B(0x05), B(0x05), B(0x05), B(0x05)},  // read status
    {B(0x01), B(0x01), B(0x01), B(0x01), B(0x01), B(0x01), B(0x01)},  // write status
    {B(0x03), B(0x03), B(0x03), B(0x03), B(0x03), B(0x03), B(0x03)},  // read
    {B(0x0B), B(0x0B), B(0x0B), B(0x0B), B(0x0B), B(0x0B), B(0x0B)},  // fast read
    {B(0xD8), B(0xD8), kNothing, B(0xD8), B(0xD8), kFails, B(0x20)},  // sector erase
    {B(0xC7), B(0x60), B(0x62), B(0xC7), B(0xC7), kFails, B(0xC7)},   // chip erase
    {kNothing, B(0x50), B(0x50), kFails, kFails, kFails, kFails},     // enable status write
    {B(0x02), B(0xAF), B(0xAF), B(0x02), B(0x02), B(0x02), B(0x02)},  // page program
};
// The first six rows of kCommands; BuildSpiCommand allows only these while family_ is not one of
// kFamilies, for instance 0 before identification.
constexpr std::size_t kFamilyIndependentRows = 6;

// Any manufacturer byte not listed falls to family 1, so MatchChip always leaves a family from
// kFamilies, even when no chip row matches.
std::uint8_t FamilyOf(std::uint8_t manufacturer) {
  switch (manufacturer) {
    case 0xBF:
      return 2;
    case 0x1F:
      return 3;
    case 0xEF:
      return 6;
    case 0x9D:
      return 8;
    case 0xC2:
      return 9;
    case 0x01:
      return 7;
    default:
      return 1;
  }
}

}  // namespace

SerialFlash::SerialFlash(const platform::Clock& clock)
    : clock_(&clock), timer_(clock), limitTimer_(clock) {
  ResetFlashState();
}

void SerialFlash::ResetFlashState() {
  mode_ = WindowMode::None;
  family_ = 0;
  command_ = {};
  commandLength_ = 0;
  chip_.reset();
  flashSize_ = 0;
  skipStart_ = skipLength_ = 0;
  image_ = nullptr;
  imageSize_ = 0;
  bytesDone_ = 0;
  statusLimitReached_ = false;
  // Preallocated at kReadBackSize; ReadBackSkipArea grows it when the skip area is larger.
  readBack_.assign(kReadBackSize, 0);
  readBackBytes_ = 0;
  pageBuffer_.assign(kPageSize, 0);
  work_.clear();
  // work_ gives up its memory here and is rebuilt by each UpdateFlash.
  work_.shrink_to_fit();
}

void SerialFlash::SetTaskFile(std::uint16_t ioBase, std::uint8_t select) {
  ioBase_ = ioBase;
  select_ = select;
}

void SerialFlash::SetImage(const std::uint8_t* data, std::uint32_t size) {
  image_ = data;
  // A null image records size 0, and UpdateFlash then writes flashSize_ bytes of 0xFF plus the
  // kept range.
  imageSize_ = data ? size : 0;
}

void SerialFlash::SetSkipArea(std::uint32_t start, std::uint32_t length) {
  skipStart_ = start;
  skipLength_ = length;
}

// ---- Time ----

void SerialFlash::Restart(sys::HiTimer& timer, std::chrono::nanoseconds& startedAt) {
  timer.Start(true);
  // The clock reading is kept so that Seconds can fall back on it when the timer is unavailable.
  startedAt = clock_->now();
}

double SerialFlash::Seconds(sys::HiTimer& timer, std::chrono::nanoseconds startedAt) {
  if (timer.Unavailable()) {
    return std::chrono::duration<double>(clock_->now() - startedAt).count();
  }
  return timer.Lap();
}

void SerialFlash::Pause(std::chrono::nanoseconds duration) const {
  clock_->sleepFor(duration);
}

// ---- The register window ----

void SerialFlash::PortOut(std::uint8_t offset, std::uint8_t value) {
  // Offsets are relative to the task-file base; the 16-bit cast wraps a sum past 0xFFFF.
  WritePortByte(static_cast<std::uint16_t>(ioBase_ + offset), value);
}

std::uint8_t SerialFlash::PortIn(std::uint8_t offset) {
  return ReadPortByte(static_cast<std::uint16_t>(ioBase_ + offset));
}

bool SerialFlash::WaitModeStatus() {
  if (mode_ == WindowMode::None) return false;
  const std::uint8_t ready = mode_ == WindowMode::A ? kModeAStatus : kModeBStatus;
  Restart(timer_, timerStart_);
  for (;;) {
    // The time is taken before the reading, so that only a reading made after the limit can
    // give up: a host that was itself held up past the limit still sees a finished operation.
    const bool expired = Seconds(timer_, timerStart_) > kWindowLimitSeconds;
    // The loop has no pause: every turn is one port read until the status matches or the limit has
    // passed.
    if (PortIn(kCommand) == ready) return true;
    if (expired) return false;
  }
}

void SerialFlash::AddressWindow(std::uint16_t index) {
  PortOut(kSelect, select_);
  if (mode_ == WindowMode::A) {
    // Example: in mode A, index 4 becomes 0x8804, with 0x88 going to +5 before 0x04 goes to +4; in
    // mode B, index 4 puts 0x04 into +4 and 0x00 into +5.
    const auto at = static_cast<std::uint16_t>(index + kModeAWindowBase);
    PortOut(kAddressHigh, static_cast<std::uint8_t>(at >> 8));
    PortOut(kAddressLow, static_cast<std::uint8_t>(at));
  } else {
    PortOut(kAddressLow, static_cast<std::uint8_t>(index));
    PortOut(kAddressHigh, static_cast<std::uint8_t>(index >> 8));
  }
}

bool SerialFlash::WriteWindowByte(std::uint16_t index, std::uint8_t value) {
  if (mode_ == WindowMode::None) return false;
  AddressWindow(index);
  PortOut(kData, value);
  // The store commits the byte to the addressed position; the result says only whether the window
  // came back to its ready status.
  PortOut(kCommand, kStore);
  return WaitModeStatus();
}

std::uint8_t SerialFlash::ReadWindowByte(std::uint16_t index) {
  if (mode_ == WindowMode::None) return 0xFF;
  AddressWindow(index);
  PortOut(kCommand, kLoad);
  // 0xFF stands both for a window without a mode or timing out and for a real 0xFF byte.
  return WaitModeStatus() ? PortIn(kData) : 0xFF;
}

bool SerialFlash::RunSpiTransfer(std::uint16_t readCount, std::uint16_t writeCount) {
  if (mode_ == WindowMode::None) return false;
  PortOut(kSelect, select_);
  const auto low = [](std::uint16_t v) { return static_cast<std::uint8_t>(v); };
  const auto high = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  // Example with writeCount 260 (0x0104): mode A puts 0x04 into +1 and 0x01 into +2, clears +3,
  // and puts the read count low byte first; mode B puts 0x01 into +1 and 0x04 into +2 and leaves
  // +3 alone.
  if (mode_ == WindowMode::A) {
    PortOut(1, low(writeCount));
    PortOut(2, high(writeCount));
    PortOut(3, 0);
    PortOut(4, low(readCount));
    PortOut(5, high(readCount));
  } else {
    PortOut(1, high(writeCount));
    PortOut(2, low(writeCount));
    PortOut(4, high(readCount));
    PortOut(5, low(readCount));
  }
  PortOut(kCommand, kTransfer);
  return WaitModeStatus();
}

bool SerialFlash::EndSpiTransfer() {
  if (mode_ == WindowMode::None) return false;
  PortOut(kSelect, select_);
  PortOut(kCommand, kEndTransfer);
  return WaitModeStatus();
}

void SerialFlash::PutBytes(std::uint16_t index, const std::uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // Each byte's result is ignored, so one position that times out does not stop the rest.
    WriteWindowByte(static_cast<std::uint16_t>(index + i), data[i]);
  }
}

void SerialFlash::PutFlashAddress(std::uint32_t address) {
  // Example: address 0x012345 puts 0x01, 0x23 and 0x45 into positions 1, 2 and 3; bits above 24
  // are dropped.
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(address >> 16),
                                static_cast<std::uint8_t>(address >> 8),
                                static_cast<std::uint8_t>(address)};
  PutBytes(kAddressAt, bytes, sizeof bytes);
}

void SerialFlash::GetBytes(std::uint16_t index, std::uint8_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    out[i] = ReadWindowByte(static_cast<std::uint16_t>(index + i));
}

void SerialFlash::SendCommand(std::uint16_t readCount, std::uint16_t writeCount) {
  // Both results are ignored; a failed transfer shows later as 0xFF answers or as a status wait
  // that runs out.
  RunSpiTransfer(readCount, writeCount);
  EndSpiTransfer();
}

// ---- Serial commands ----

bool SerialFlash::BuildSpiCommand(SpiOperation operation) {
  const auto row = static_cast<std::size_t>(operation);
  const std::uint8_t* column = std::find(std::begin(kFamilies), std::end(kFamilies), family_);
  // Before the family is known only the commands every family shares can be built.
  if (column == std::end(kFamilies)) {
    // Example: with family_ 0, write disable (row 1) takes column 0, while chip erase (row 7) is
    // refused.
    if (row >= kFamilyIndependentRows) return false;
    column = std::begin(kFamilies);
  }
  // The column index is the family's place in kFamilies; for example family 6 reads column 3, and
  // family 3 finds kNothing for a sector erase.
  const Cell cell = kCommands[row][column - std::begin(kFamilies)];
  switch (cell.kind) {
    case Cell::Byte:
      command_[0] = cell.opcode;
      commandLength_ = 1;
      return true;
    case Cell::Nothing:
      commandLength_ = 0;
      return true;
    case Cell::Fails:
      break;
  }
  return false;
}

bool SerialFlash::LoadSpiCommand() {
  bool ok = true;
  // Every byte is written even after a failure, because the write comes before the && on ok.
  for (std::uint8_t i = 0; i < commandLength_; ++i) ok = WriteWindowByte(i, command_[i]) && ok;
  return ok;
}

// ---- Identification ----

bool SerialFlash::CheckFlashType() {
  PortOut(kSelect, select_);
  // The command register is read a second time only when the first reading was not the mode A
  // status.
  if (PortIn(kCommand) == kModeAStatus) {
    mode_ = WindowMode::A;
  } else if (PortIn(kCommand) == kModeBStatus) {
    mode_ = WindowMode::B;
  } else {
    mode_ = WindowMode::None;
    return false;
  }
  // The mode must be set before identification, because every window access refuses to run without
  // one.
  return IdentifyFlashChip();
}

bool SerialFlash::MatchChip(std::uint8_t manufacturer, std::uint8_t device) {
  // family_ is set before the row lookup, so a failed match still changes it, and the next
  // commands come from that family's column.
  family_ = FamilyOf(manufacturer);
  const FlashChipRecord* row = FindFlashChip(manufacturer, device);
  if (!row) return false;
  chip_ = *row;
  // A chip row that gives size 0 is treated as 64 KB.
  if (chip_->size == 0) chip_->size = 65536;
  flashSize_ = chip_->size;
  return true;
}

bool SerialFlash::IsChip(std::uint8_t manufacturer, std::uint8_t device) const {
  return chip_ && chip_->manufacturer == manufacturer && chip_->device == device;
}

bool SerialFlash::IdentifyFlashChip() {
  // Write disable comes from the shared rows, so it works with whatever family_ is at this point.
  BuildSpiCommand(SpiOperation::WriteDisable);
  LoadSpiCommand();
  SendCommand(0, 1);
  // With a three-byte address after the opcode: the answer follows at positions 4 and 5.
  for (const std::uint8_t opcode : kIdOpcodes) {
    // Writes the opcode and three zero address bytes (4 written) and reads 5.
    const std::uint8_t command[] = {opcode, 0, 0, 0};
    PutBytes(0, command, sizeof command);
    SendCommand(5, 4);
    if (MatchChip(ReadWindowByte(4), ReadWindowByte(5))) return true;
  }
  // Without an address: manufacturer at position 1, the device ID as the third answer byte.
  for (const std::uint8_t opcode : kIdOpcodes) {
    // Writes only the opcode (1 written) and reads 4, answering at positions 1 to 3.
    WriteWindowByte(0, opcode);
    SendCommand(4, 1);
    if (MatchChip(ReadWindowByte(1), ReadWindowByte(3))) return true;
  }
  return false;
}

// ---- Status ----

void SerialFlash::WriteEnable() {
  BuildSpiCommand(SpiOperation::WriteEnable);
  LoadSpiCommand();
  // The result is not checked here; callers that need the latch wait for kWriteEnabledIdle
  // afterwards.
  SendCommand(0, 1);
}

std::uint8_t SerialFlash::ReadStatus() {
  BuildSpiCommand(SpiOperation::ReadStatus);
  LoadSpiCommand();
  SendCommand(1, 1);
  return ReadWindowByte(kStatusAt);
}

bool SerialFlash::WaitFlashStatus(std::uint8_t expected) {
  // The command is loaded once; the window positions keep it, so each poll only sends it again.
  BuildSpiCommand(SpiOperation::ReadStatus);
  LoadSpiCommand();
  Restart(limitTimer_, limitStart_);
  for (;;) {
    // The time is taken before the reading, as in WaitModeStatus.
    const bool expired = Seconds(limitTimer_, limitStart_) > kStatusLimitSeconds;
    SendCommand(1, 1);
    if (ReadWindowByte(kStatusAt) == expected) return true;
    if (expired) {
      // The flag stays set until UpdateFlash clears it, and UpdateFlash reads it after each page
      // because ProgramPage returns nothing.
      statusLimitReached_ = true;
      return false;
    }
  }
}

bool SerialFlash::WaitWhileBusy() {
  Restart(limitTimer_, limitStart_);
  for (;;) {
    const bool expired = Seconds(limitTimer_, limitStart_) > kStatusLimitSeconds;
    if ((ReadStatus() & kBusyBit) == 0) return true;
    if (expired) {
      statusLimitReached_ = true;
      return false;
    }
  }
}

// ---- Erase ----

void SerialFlash::UnprotectFlash() {
  // Family 2 opens the status register with its fixed opcode instead of a write enable.
  if (family_ == 2) {
    WriteWindowByte(0, kEnableStatusWriteOpcode);
    SendCommand(0, 1);
  } else {
    WriteEnable();
  }
  Pause(1ms);
  BuildSpiCommand(SpiOperation::WriteStatus);
  LoadSpiCommand();
  // The status value 0x00 goes to position 1 after the opcode, so two bytes are sent; the 30 ms
  // pause comes before the status is read again, and that reading is discarded.
  WriteWindowByte(1, 0x00);
  SendCommand(0, 2);
  Pause(30ms);
  ReadStatus();
}

bool SerialFlash::SectorErase(std::uint32_t address, std::optional<std::uint8_t> opcode) {
  WriteEnable();
  // The erase is sent only once the status byte shows the latch set and the chip idle.
  if (!WaitFlashStatus(kWriteEnabledIdle)) return false;
  if (opcode) {
    WriteWindowByte(0, *opcode);
  } else {
    BuildSpiCommand(SpiOperation::SectorErase);
    LoadSpiCommand();
  }
  // The opcode sits at position 0 and the address at 1 to 3, so four bytes are sent.
  PutFlashAddress(address);
  SendCommand(0, 4);
  return WaitFlashStatus(kIdle);
}

bool SerialFlash::InSkipArea(std::uint32_t address) const {
  // The end is summed in 64 bits so that a range reaching the top of 32 bits does not wrap: start
  // 0xFFFFFF00 with length 0x200 ends at 0x100000100.
  return skipLength_ != 0 && address >= skipStart_ &&
         std::uint64_t(address) < std::uint64_t(skipStart_) + skipLength_;
}

bool SerialFlash::EraseSectors(std::uint32_t sectorSize) {
  if (sectorSize == 0) return false;
  // A 64-bit counter ends the loop even when flashSize_ is near 2^32; only a sector's first
  // address is tested against the skip area.
  for (std::uint64_t address = 0; address < flashSize_; address += sectorSize) {
    const auto at = static_cast<std::uint32_t>(address);
    if (!InSkipArea(at) && !SectorErase(at, std::nullopt)) return false;
  }
  return true;
}

bool SerialFlash::EraseFlash() {
  // A chip that is not on the serial interface counts as erased without any command being sent.
  if (chip_ && chip_->interface != kSerialInterface) return true;  // identified, never erased
  // Without a chip row the sector size is 0, and EraseSectors then returns false.
  const std::uint32_t sectorSize = chip_ ? chip_->sectorSize : 0;
  const bool whole = flashSize_ == kTwoMegabytes;
  // The chip erase: write enable, the latch set and the chip idle, one command, idle again.
  const auto chipErase = [this](std::optional<std::uint8_t> opcode, bool settle) {
    WriteEnable();
    if (settle) Pause(1ms);
    if (!WaitFlashStatus(kWriteEnabledIdle)) return false;
    if (opcode) {
      WriteWindowByte(0, *opcode);
    } else {
      BuildSpiCommand(SpiOperation::ChipErase);
      LoadSpiCommand();
    }
    SendCommand(0, 1);
    return WaitFlashStatus(kIdle);
  };
  // Family 1 always erases sector by sector, families 2, 7 and 9 do so only at 2 MB and otherwise
  // erase the whole chip, families 6 and 8 have their own sequence, and any other family fails.
  switch (family_) {
    case 1:
      UnprotectFlash();
      return EraseSectors(sectorSize);
    case 2:
    case 9:
      UnprotectFlash();
      if (whole) return EraseSectors(sectorSize);
      // Family 9 has no status-write opening: the builder keeps the read-status command, whose
      // repetition changes nothing.
      BuildSpiCommand(SpiOperation::EnableStatusWrite);
      LoadSpiCommand();
      SendCommand(0, 1);
      BuildSpiCommand(SpiOperation::WriteStatus);
      LoadSpiCommand();
      WriteWindowByte(1, 0x00);
      SendCommand(0, 2);
      if (!WaitFlashStatus(kIdle)) return false;
      return chipErase(std::nullopt, true);
    case 6:
    case 8: {
      // Families 6 and 8 wait only for the busy bit to clear, not for an exact status byte.
      if (!WaitWhileBusy()) return false;
      WriteEnable();
      BuildSpiCommand(SpiOperation::WriteStatus);
      LoadSpiCommand();
      WriteWindowByte(1, 0x00);
      SendCommand(0, 2);
      if (!WaitWhileBusy()) return false;
      // Below 2 MB the whole chip is erased with the fixed opcode, without the 1 ms settle.
      if (!whole) return chipErase(kChipEraseOpcode, false);
      // The small sectors at the bottom first, then every 64 KB.
      constexpr std::uint32_t kBottom[] = {0, 0x1000, 0x2000, 0x4000, 0x8000};
      // Example: the first 64 KB is covered by the five erases at 0, 4 KB, 8 KB, 16 KB and 32 KB,
      // then the loop continues from 0x10000.
      for (const std::uint32_t at : kBottom) {
        if (!InSkipArea(at) && !SectorErase(at, kSectorEraseOpcode)) return false;
      }
      for (std::uint32_t at = 0x10000; at < flashSize_; at += 0x10000) {
        if (!InSkipArea(at) && !SectorErase(at, kSectorEraseOpcode)) return false;
      }
      return true;
    }
    case 7:
      return whole ? EraseSectors(sectorSize) : chipErase(std::nullopt, true);
    default:
      return false;
  }
}

// ---- Update ----

void SerialFlash::ReadBackSkipArea() {
  readBackBytes_ = 0;
  // family_ 0 means no identification has been tried, so there is no read command to build.
  if (skipLength_ == 0 || family_ == 0) return;
  // Whole pages only: a skip length of 0x1080 reads back 16 pages, and the last 0x80 bytes come
  // from the image instead.
  const std::uint32_t pages = skipLength_ / kPageSize;
  if (readBack_.size() < std::size_t(pages) * kPageSize) readBack_.resize(pages * kPageSize);
  // A fast read answers after one dummy byte: the page then starts at position 5.
  const bool fast = family_ == 2;
  for (std::uint32_t page = 0; page < pages; ++page) {
    BuildSpiCommand(fast ? SpiOperation::FastRead : SpiOperation::Read);
    LoadSpiCommand();
    PutFlashAddress(skipStart_ + page * kPageSize);
    // Four bytes are written (opcode and address); a fast read asks for one more byte than a page
    // to cover the dummy byte.
    SendCommand(static_cast<std::uint16_t>(fast ? kPageSize + 1 : kPageSize), 4);
    GetBytes(fast ? kFastDataAt : kDataAt, readBack_.data() + std::size_t(page) * kPageSize,
             kPageSize);
  }
  // Tells UpdateFlash how many bytes to splice over the image.
  readBackBytes_ = pages * kPageSize;
}

void SerialFlash::ProgramPage(std::uint32_t address, const std::uint8_t* data) {
  switch (family_) {
    case 1:
    case 6:
    case 7:
    case 8:
    case 9:
      // The data sits at positions 4 to 259 behind the opcode and address, so kDataAt + kPageSize
      // = 260 bytes are written; the result is judged only through the status flag and the verify.
      WriteEnable();
      if (!WaitFlashStatus(kWriteEnabledIdle)) return;
      BuildSpiCommand(SpiOperation::PageProgram);
      LoadSpiCommand();
      PutFlashAddress(address);
      PutBytes(kDataAt, data, kPageSize);
      SendCommand(0, static_cast<std::uint16_t>(kDataAt + kPageSize));
      WaitFlashStatus(kIdle);
      return;
    case 2: {
      // Auto-increment programming: the first step names the address, the others carry only
      // data; the 2 MB parts take two bytes a step.
      const bool words = flashSize_ == kTwoMegabytes;
      // Two chip rows picked by their manufacturer and device bytes change the first step's
      // opcode; the later steps carry no address.
      const bool bf8e = IsChip(0xBF, 0x8E);
      const std::uint8_t byteProgram = IsChip(0xBF, 0x8D) ? 0xAD : 0xAF;
      WriteEnable();
      if (!WaitFlashStatus(kWriteEnabledIdle)) return;
      command_[0] = words || bf8e ? kWordProgram : byteProgram;
      commandLength_ = 1;
      LoadSpiCommand();
      PutFlashAddress(address);
      // The first step is opcode, address and one or two data bytes, so 5 or 6 bytes are written.
      PutBytes(kDataAt, data, words ? 2 : 1);
      SendCommand(0, words ? 6 : 5);
      if (words) {
        // For a 256-byte page, word mode takes 127 further steps of three bytes each, and byte
        // mode takes 255 steps of two bytes each.
        for (std::uint32_t i = 2; i < kPageSize; i += 2) {
          const std::uint8_t step[] = {kWordProgram, data[i], data[i + 1]};
          PutBytes(0, step, sizeof step);
          SendCommand(0, 3);
        }
      } else {
        for (std::uint32_t i = 1; i < kPageSize; ++i) {
          const std::uint8_t step[] = {bf8e ? kWordProgram : std::uint8_t{0xAF}, data[i]};
          PutBytes(0, step, sizeof step);
          SendCommand(0, 2);
        }
      }
      // Write disable closes the auto-increment sequence before the idle wait.
      BuildSpiCommand(SpiOperation::WriteDisable);
      LoadSpiCommand();
      SendCommand(0, 1);
      WaitFlashStatus(kIdle);
      return;
    }
    default:
      return;  // no way to program this family
  }
}

void SerialFlash::ReadPage(std::uint32_t address) {
  const bool fast = family_ == 2;
  BuildSpiCommand(fast ? SpiOperation::FastRead : SpiOperation::Read);
  LoadSpiCommand();
  PutFlashAddress(address);
  // A normal read asks for 256 bytes and takes them from position 4; a fast read asks for 260 and
  // takes 256 from position 5.
  SendCommand(static_cast<std::uint16_t>(fast ? kDataAt + kPageSize : kPageSize), 4);
  GetBytes(fast ? kFastDataAt : kDataAt, pageBuffer_.data(), kPageSize);
}

bool SerialFlash::VerifyPage(std::uint32_t address, const std::uint8_t* data) {
  ReadPage(address);
  // The whole page is compared; a window that stopped answering reads 0xFF, which matches only
  // where the data is 0xFF.
  return std::memcmp(pageBuffer_.data(), data, kPageSize) == 0;
}

bool SerialFlash::ReadFlash(std::vector<std::uint8_t>& flash) {
  flash.clear();
  if (!chip_) return false;
  flash.reserve(flashSize_);
  // Whole pages only; flashSize_ is 64 KB or a chip row's size.
  const std::uint32_t pages = flashSize_ / kPageSize;
  bytesDone_ = 0;
  if (progress_) progress_(0);
  for (std::uint32_t page = 0; page < pages; ++page) {
    ReadPage(page * kPageSize);
    // A window that stopped answering reads 0xFF everywhere; that is no copy of the flash.
    if (!WaitModeStatus()) {
      flash.clear();
      return false;
    }
    flash.insert(flash.end(), pageBuffer_.begin(), pageBuffer_.end());
    bytesDone_ += kPageSize;
    // Every 64 KB: a percentage per page would only repeat itself.
    if (progress_ && (bytesDone_ % 0x10000 == 0 || page + 1 == pages)) {
      progress_(static_cast<std::int32_t>(std::uint64_t(bytesDone_) * 100 / flashSize_));
    }
  }
  return true;
}

bool SerialFlash::UpdateFlash(std::int32_t& flashResult) {
  // Cleared for each update, so an earlier run's timeout cannot fail this one.
  statusLimitReached_ = false;
  // Without an identified chip there is nothing to erase or write with.
  if (!chip_) {
    flashResult = kFlashEraseFailed;
    return false;
  }
  // The kept range has to be read before any erase path can clear it.
  ReadBackSkipArea();
  if (!EraseFlash()) {
    flashResult = kFlashEraseFailed;
    return false;
  }

  // The image as written: the caller's bytes, with the drive's own bytes of the kept range.
  const std::uint32_t length = imageSize_ != 0 ? imageSize_ : flashSize_;
  work_.assign(length, 0xFF);
  if (image_ != nullptr) std::copy_n(image_, imageSize_, work_.begin());
  // The splice is clipped to length: skipStart_ 0x1000 with 0x1000 bytes read back and length
  // 0x1800 copies 0x800 bytes.
  if (readBackBytes_ != 0 && skipStart_ < length) {
    std::copy_n(readBack_.begin(), std::min(readBackBytes_, length - skipStart_),
                work_.begin() + skipStart_);
  }

  const std::uint32_t pages = length / kPageSize;  // a partial last page is left unwritten
  const bool verified = family_ == 1 || family_ == 2 || (family_ >= 6 && family_ <= 9);
  bytesDone_ = 0;
  if (progress_) progress_(0);
  for (std::uint32_t page = 0; page < pages; ++page) {
    const std::uint32_t address = page * kPageSize;
    const std::uint8_t* data = work_.data() + address;
    ProgramPage(address, data);
    // A status wait that ran out inside ProgramPage is reported as a verify failure, even when the
    // page would compare equal.
    if (statusLimitReached_ || (verified && !VerifyPage(address, data))) {
      flashResult = kFlashVerifyFailed;
      return false;
    }
    bytesDone_ += kPageSize;
    if (progress_) {
      // Progress is relative to length: after 128 pages of a 64 KB image, 32768 × 100 / 65536
      // gives 50.
      progress_(static_cast<std::int32_t>(std::uint64_t(bytesDone_) * 100 / length));
    }
  }
  return true;
}

}  // namespace zelkor::portio
