/*
 * Describes the known serial flash parts and models one chip's command protocol on top of the
 * drive's flash cells. SpiChipKinds turns each table row into a SpiChipKind once; FindSpiChipKind
 * and DefaultSpiChipKind pick one by ID pair or by flash size. A SpiFlashChip gathers bytes
 * between select and deselect. exchange answers read commands byte by byte as they arrive, and
 * deselect hands the whole command to run, which applies latch, status, erase and program
 * commands. Busy time is kept against the clock, so a command started while an erase or program is
 * still running is dropped whole unless it is a status read.
 */
#include "sim/flash/spi_flash_chip.h"

#include <algorithm>

namespace zelkor::sim {

namespace {

constexpr std::uint8_t kWriteEnable = 0x06, kWriteDisable = 0x04, kReadStatus = 0x05,
                       kWriteStatus = 0x01, kRead = 0x03, kFastRead = 0x0B,
                       kEnableStatusWrite = 0x50, kReadId = 0x90, kReadDeviceId = 0xAB,
                       kJedecId = 0x9F;
// A status write keeps only the 0x9C bits; run treats any of the 0x1C bits as write protection for
// the whole chip.
constexpr std::uint8_t kBusyBit = 0x01, kWriteEnableBit = 0x02, kAutoIncrementBit = 0x40,
                       kProtectionBits = 0x9C, kBlockProtectionBits = 0x1C;
// Must be a power of two: program() masks with kPage - 1 to find the page start.
constexpr std::uint32_t kPage = 256;

struct Row {
  std::uint8_t manufacturer, device;
  std::uint32_t size, sectorSize;
};

// The serial parts and their sizes and erase steps.
constexpr Row kRows[] = {
    {0x9D, 0x7C, 0x20000, 0x10000},  {0xBF, 0x49, 0x20000, 0x1000},
    {0x10, 0x10, 0x20000, 0x8000},   {0x11, 0x11, 0x40000, 0x10000},
    {0x1F, 0x63, 0x40000, 0x10000},  {0x6A, 0xBF, 0x40000, 0x1000},
    {0xBF, 0x43, 0x40000, 0x1000},   {0x9D, 0x7D, 0x40000, 0x10000},
    {0xC2, 0x11, 0x40000, 0x1000},   {0xEF, 0x31, 0x40000, 0x1000},
    {0x00, 0x01, 0x80000, 0x1000},   {0x00, 0x02, 0x80000, 0x10000},
    {0xBF, 0x44, 0x80000, 0x1000},   {0x12, 0x12, 0x80000, 0x10000},
    {0x62, 0x07, 0x80000, 0x10000},  {0x9D, 0x7E, 0x80000, 0x10000},
    {0x1F, 0x64, 0x80000, 0x10000},  {0x1F, 0x44, 0x80000, 0x1000},
    {0xC2, 0x20, 0x80000, 0x1000},   {0xC2, 0x12, 0x80000, 0x1000},
    {0x20, 0x13, 0x80000, 0x10000},  {0xEF, 0x52, 0x80000, 0x10000},
    {0xBF, 0x8D, 0x80000, 0x1000},   {0x13, 0x13, 0x100000, 0x10000},
    {0xBF, 0x40, 0x100000, 0x1000},  {0xBF, 0x80, 0x100000, 0x1000},
    {0xC2, 0x13, 0x100000, 0x1000},  {0xBF, 0x8E, 0x100000, 0x1000},
    {0x01, 0x14, 0x200000, 0x10000}, {0xBF, 0x41, 0x200000, 0x10000},
    {0xEF, 0x14, 0x200000, 0x10000}, {0xC2, 0x14, 0x200000, 0x10000},
    {0xEF, 0x32, 0x80000, 0x1000},   {0xEF, 0x42, 0x80000, 0x10000},
};

// The command set follows the maker: SST parts program by auto increment only and open the
// status register with 0x50; Atmel parts erase sectors with 0x52 and the chip with 0x62;
// Macronix parts erase 4 KB sectors with 0x20; the others erase sectors with 0xD8.
SpiChipKind KindOf(const Row& row) {
  // Starts from SpiChipKind's defaults (0xD8 sector erase, C7/60 chip erase, 0x02 page program,
  // addressed IDs, type 0x20); the switch only overrides what differs for a manufacturer byte.
  SpiChipKind kind;
  kind.manufacturer = row.manufacturer;
  kind.device = row.device;
  kind.size = row.size;
  kind.sectorSize = row.sectorSize;
  switch (row.manufacturer) {
    case 0xBF:
      kind.chipErase = {0x60, 0xC7};
      // A page-program opcode of 0 makes run() skip page program, leaving only the auto-increment
      // opcodes for writing.
      kind.pageProgram = 0;
      kind.statusWriteEnable = true;
      kind.jedecType = 0x25;
      if (row.device == 0x8D) {
        kind.autoIncrement = {0xAD, 0xAF};
      } else if (row.device == 0x8E) {
        kind.autoIncrement = {0xAD};
      } else if (row.size == 0x200000) {
        kind.autoIncrement = {0xAD};
        kind.autoIncrementUnit = 2;
      } else {
        kind.autoIncrement = {0xAF};
      }
      break;
    case 0x1F:
      kind.sectorErase = 0x52;
      kind.chipErase = {0x62};
      kind.statusWriteEnable = true;
      break;
    case 0xC2:
      kind.sectorErase = 0x20;
      break;
    case 0xEF:
      kind.jedecType = 0x30;
      break;
    default:
      break;
  }
  // Parts that answer only the JEDEC read, with the device ID as its third byte.
  if ((row.manufacturer == 0x01 && row.device == 0x14) ||
      (row.manufacturer == 0x20 && row.device == 0x13)) {
    // With JedecOnly, exchange answers 0x90 and 0xAB with 0xFF, and 0x9F gives the device ID as
    // its third byte.
    kind.idStyle = SpiIdStyle::JedecOnly;
    kind.jedecType = row.manufacturer == 0x01 ? 0x02 : 0x20;
  }
  return kind;
}

// Returns the smallest code whose power of two reaches the size; for example, 0x80000 gives 19
// (0x13) and a size of 0 gives 0.
std::uint8_t CapacityCode(std::uint32_t size) {
  std::uint8_t code = 0;
  while ((std::uint64_t(1) << code) < size) ++code;
  return code;
}

}  // namespace

const std::vector<SpiChipKind>& SpiChipKinds() {
  // Built on the first call only; the pointers that FindSpiChipKind returns into this vector stay
  // valid for the rest of the program.
  static const std::vector<SpiChipKind> kinds = [] {
    std::vector<SpiChipKind> all;
    for (const Row& row : kRows) all.push_back(KindOf(row));
    return all;
  }();
  return kinds;
}

// Linear search; the first row with the pair wins, and nullptr means no known part.
const SpiChipKind* FindSpiChipKind(std::uint8_t manufacturer, std::uint8_t device) {
  for (const SpiChipKind& kind : SpiChipKinds()) {
    if (kind.manufacturer == manufacturer && kind.device == device) return &kind;
  }
  return nullptr;
}

SpiChipKind DefaultSpiChipKind(std::size_t flashSize, std::uint8_t manufacturer,
                               std::uint8_t device) {
  const SpiChipKind* named = FindSpiChipKind(manufacturer, device);
  // A named part is used only when its size matches the flash. For example, a named EF/52
  // (0x80000) on a 0x40000 flash falls through to the preferred EF/31.
  if (named && named->size == flashSize) return *named;
  struct Preferred {
    std::uint32_t size;
    std::uint8_t manufacturer, device;
  };
  constexpr Preferred kPreferred[] = {{0x20000, 0x9D, 0x7C},
                                      {0x40000, 0xEF, 0x31},
                                      {0x80000, 0xEF, 0x52},
                                      {0x100000, 0xC2, 0x13},
                                      {0x200000, 0xEF, 0x14}};
  for (const Preferred& p : kPreferred) {
    // Each preferred pair appears in kRows, so this lookup never dereferences nullptr.
    if (p.size == flashSize) return *FindSpiChipKind(p.manufacturer, p.device);
  }
  // A flash size no known part has: a plain part with the drive's flash IDs, which no host
  // will find in its table.
  SpiChipKind plain;
  plain.manufacturer = manufacturer;
  plain.device = device;
  plain.size = static_cast<std::uint32_t>(flashSize);
  plain.sectorSize = 0x10000;
  return plain;
}

SpiFlashChip::SpiFlashChip(SpiChipKind kind, FlashCells& memory, const platform::Clock& clock,
                           SpiTiming timing)
    : kind_(std::move(kind)), memory_(&memory), clock_(&clock), timing_(timing) {
  // Clamped to the cells so that the modulo wraps in memoryAt, program and erase stay inside the
  // memory.
  kind_.size = std::min<std::uint32_t>(kind_.size, static_cast<std::uint32_t>(memory.size()));
}

void SpiFlashChip::startBusy(std::chrono::nanoseconds duration) {
  busyUntil_ = clock_->now() + duration;
}

std::uint8_t SpiFlashChip::status() const {
  std::uint8_t value = protection_;
  // While work runs, the latch bit reads as set even if writeEnabled_ was already cleared by
  // run().
  if (busy()) value |= kBusyBit | kWriteEnableBit;  // the latch clears when the work ends
  if (writeEnabled_) value |= kWriteEnableBit;
  if (autoIncrementActive_) value |= kAutoIncrementBit;
  return value;
}

void SpiFlashChip::select() {
  // Repeated selects keep the command already being gathered.
  if (selected_) return;
  selected_ = true;
  command_.clear();
  ignored_ = false;
}

std::uint32_t SpiFlashChip::address() const {
  // Three address bytes after the opcode, most significant first; 03 01 20 00 gives 0x012000.
  // Callers check that at least four bytes are present.
  return (std::uint32_t(command_[1]) << 16) | (std::uint32_t(command_[2]) << 8) | command_[3];
}

std::uint8_t SpiFlashChip::memoryAt(std::uint32_t address) const {
  // Addresses wrap at the chip size: with size 0x40000, address 0x40010 reads byte 0x10.
  address %= kind_.size;
  std::uint8_t value = memory_->bytes()[address];
  if (weakByte_ && *weakByte_ == address) value ^= 0x01;
  return value;
}

bool SpiFlashChip::isAutoIncrement(std::uint8_t opcode) const {
  return std::find(kind_.autoIncrement.begin(), kind_.autoIncrement.end(), opcode) !=
         kind_.autoIncrement.end();
}

std::uint8_t SpiFlashChip::exchange(std::uint8_t in) {
  if (!selected_) return 0xFF;
  const std::size_t n = command_.size();
  command_.push_back(in);
  // Only the opcode byte decides: if the chip is busy, everything up to deselect is ignored unless
  // that opcode is a status read.
  if (n == 0) ignored_ = busy() && in != kReadStatus;
  if (ignored_ || n == 0) return 0xFF;
  const std::uint8_t opcode = command_[0];
  switch (opcode) {
    case kReadStatus:
      return status();
    case kRead:
      // n is the index of the byte being clocked; n = 4 returns the byte at the address, n = 5 the
      // next one.
      return n >= 4 ? memoryAt(address() + std::uint32_t(n - 4)) : 0xFF;
    case kFastRead:
      return n >= 5 ? memoryAt(address() + std::uint32_t(n - 5)) : 0xFF;
    case kReadId:
      if (kind_.idStyle != SpiIdStyle::Addressed || n < 4) return 0xFF;
      // Alternates between the two IDs, starting from address bit 0: address 0 gives manufacturer,
      // device, manufacturer…; address 1 starts with the device.
      return ((command_[3] ^ std::uint8_t(n - 4)) & 1) ? kind_.device : kind_.manufacturer;
    case kReadDeviceId:
      if (kind_.idStyle != SpiIdStyle::Addressed || n < 4) return 0xFF;
      return kind_.device;
    case kJedecId: {
      const std::uint8_t third =
          kind_.idStyle == SpiIdStyle::JedecOnly ? kind_.device : CapacityCode(kind_.size);
      const std::uint8_t answer[] = {kind_.manufacturer, kind_.jedecType, third};
      // For EF/52 (size 0x80000) the three answers are 0xEF, 0x30, 0x13; later bytes read 0xFF.
      return n <= 3 ? answer[n - 1] : 0xFF;
    }
    default:
      return 0xFF;
  }
}

void SpiFlashChip::deselect() {
  if (!selected_) return;
  selected_ = false;
  // The command runs only on deselect, and only if it was not ignored and had at least an opcode;
  // clearing it lets the next select start fresh.
  if (!ignored_ && !command_.empty()) run();
  command_.clear();
}

void SpiFlashChip::program(std::uint32_t address, std::span<const std::uint8_t> data,
                           bool wrapInPage) {
  const std::uint32_t pageStart = address & ~(kPage - 1);
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::uint32_t at = address + std::uint32_t(i);
    // Wraps inside the page: 32 bytes at 0x1F0 fill 0x1F0–0x1FF, then 0x100–0x10F.
    if (wrapInPage) at = pageStart + ((address - pageStart + std::uint32_t(i)) % kPage);
    // One byte per call, and programming can only clear bits, so writing over data that was not
    // erased ANDs the two values.
    memory_->program(at % kind_.size, data.subspan(i, 1), FlashCells::Program::ClearBits);
  }
}

void SpiFlashChip::erase(std::uint32_t start, std::uint32_t length) {
  start %= kind_.size;
  // The length is cut at the chip end, so an erase never wraps round to address 0.
  memory_->erase(start, std::min(length, kind_.size - start));
}

void SpiFlashChip::run() {
  const std::uint8_t opcode = command_[0];
  const std::size_t length = command_.size();
  switch (opcode) {
    case kWriteEnable:
      writeEnabled_ = true;
      return;
    case kWriteDisable:
      writeEnabled_ = false;
      autoIncrementActive_ = false;
      return;
    case kEnableStatusWrite:
      if (kind_.statusWriteEnable) statusWriteOpen_ = true;
      return;
    case kWriteStatus:
      // Needs the data byte and either the latch or 0x50; both are closed afterwards, so each
      // status write needs a fresh opening.
      if (length >= 2 && (writeEnabled_ || statusWriteOpen_)) {
        protection_ = command_[1] & kProtectionBits;
        writeEnabled_ = false;
        statusWriteOpen_ = false;
        startBusy(timing_.statusWrite);
      }
      return;
    default:
      break;
  }
  // Everything below changes the memory: it needs the latch, and any block-protection bit
  // (0x1C) protects the whole chip here.
  if (!writeEnabled_ || (protection_ & kBlockProtectionBits)) return;
  // The address is rounded down to its sector: 0x12345 with 4 KB sectors erases 0x12000–0x12FFF.
  // Every table sector size is a power of two.
  if (opcode == kind_.sectorErase && length >= 4) {
    writeEnabled_ = false;
    erase(address() & ~(kind_.sectorSize - 1), kind_.sectorSize);
    startBusy(kind_.sectorSize <= 0x1000 ? timing_.smallSectorErase : timing_.largeSectorErase);
    return;
  }
  if (std::find(kind_.chipErase.begin(), kind_.chipErase.end(), opcode) != kind_.chipErase.end()) {
    writeEnabled_ = false;
    erase(0, kind_.size);
    // Scales with size: a 0x80000 chip is half a megabyte and stays busy for 250 ms.
    startBusy(std::chrono::duration_cast<std::chrono::nanoseconds>(
        timing_.chipErasePerMegabyte * (double(kind_.size) / double(1 << 20))));
    return;
  }
  // The non-zero check keeps a stray opcode 0x00 from matching a part without page program. Data
  // starts after the three address bytes.
  if (kind_.pageProgram != 0 && opcode == kind_.pageProgram && length >= 5) {
    writeEnabled_ = false;
    program(address(), std::span(command_).subspan(4), true);
    startBusy(timing_.pageProgram);
    return;
  }
  if (isAutoIncrement(opcode)) {
    // The first step names the address; later steps continue where the last one ended, until
    // write disable ends the sequence. The latch stays set in between.
    const std::size_t unit = kind_.autoIncrementUnit;
    // A first step is opcode, address and exactly one unit of data (four bytes plus the unit);
    // later steps are the opcode and one unit. Any other length does nothing.
    if (!autoIncrementActive_ && length == 4 + unit) {
      autoIncrementAddress_ = address();
      program(autoIncrementAddress_, std::span(command_).subspan(4, unit), false);
    } else if (autoIncrementActive_ && length == 1 + unit) {
      program(autoIncrementAddress_, std::span(command_).subspan(1, unit), false);
    } else {
      return;
    }
    // Unlike the other memory writes, this keeps the latch set so that the next step passes the
    // check above.
    autoIncrementActive_ = true;
    autoIncrementAddress_ += std::uint32_t(unit);
    startBusy(timing_.autoIncrementStep);
  }
}

}  // namespace zelkor::sim
