/*
 * Emulates the controller register window through which the host drives the serial flash chip in
 * flash mode. enter() builds an SpiFlashChip over the drive's FlashCells; registers 0 to 6 latch
 * values, and a write to register 7 runs a command that stores or loads a byte of the position
 * buffer or clocks a transfer through the chip. Each command takes simulated time, during which
 * status reads report working and new commands are dropped. leave() drops the chip and restarts
 * the drive from its flash.
 */
#include "sim/flash/serial_flash_window.h"

#include <algorithm>

#include "sim/drive/simulated_drive.h"

namespace zelkor::sim {

namespace {
constexpr std::uint8_t kStore = 0x01, kLoad = 0x00, kTransfer = 0x04, kEndTransfer = 0x05;
constexpr std::uint8_t kDeviceBit = 0x10;
}  // namespace

SpiChipKind FlashChipOf(const DriveConfig& config) {
  // A configured chip ID is looked up among the known kinds; an unknown one gets a plain kind with
  // the flash's size and 64 KiB sectors.
  if (config.flashChip) {
    const auto [manufacturer, device] = *config.flashChip;
    if (const SpiChipKind* known = FindSpiChipKind(manufacturer, device)) return *known;
    SpiChipKind plain;
    plain.manufacturer = manufacturer;
    plain.device = device;
    plain.size = static_cast<std::uint32_t>(config.flashSize);
    plain.sectorSize = 0x10000;
    return plain;
  }
  // Without a configured chip the kind follows the flash size and the first two flash ID bytes.
  return DefaultSpiChipKind(config.flashSize, config.flashId[0], config.flashId[1]);
}

SerialFlashWindow::SerialFlashWindow(SimulatedDrive& drive, const platform::Clock& clock,
                                     std::uint8_t deviceNumber, FlashWindowMode mode,
                                     SpiChipKind chip, std::optional<std::uint32_t> badPage)
    : drive_(&drive),
      clock_(&clock),
      number_(deviceNumber),
      mode_(mode),
      kind_(std::move(chip)),
      badPage_(badPage) {}

SerialFlashWindow::~SerialFlashWindow() = default;

bool SerialFlashWindow::enter(std::uint8_t modeByte) {
  if (!drive_->takeCommand() || modeByte != kEntryModeByte) return false;
  // The machine file keeps chip and flash the same size; the chip never reaches past the flash.
  chip_ = std::make_unique<SpiFlashChip>(kind_, drive_->cells(), *clock_);
  // The weak byte is placed at the start of the bad page's 256-byte block, the low 8 bits cleared.
  if (badPage_) chip_->setWeakByte(*badPage_ & ~std::uint32_t{0xFF});
  registers_.fill(0);
  positions_.fill(0);
  selected_ = true;  // the entry command went to this device
  // Status reads report starting until kStartTime has passed.
  upAt_ = clock_->now() + kStartTime;
  doneAt_ = upAt_;
  return true;
}

bool SerialFlashWindow::up() const {
  return mode_ != FlashWindowMode::None && clock_->now() >= upAt_;
}

std::uint8_t SerialFlashWindow::read(std::uint8_t offset) {
  // Only register 7 is computed; offsets above 7 wrap onto 0 to 7.
  if (offset != 7) return registers_[offset & 7];
  if (!up()) return kStatusStarting;
  if (clock_->now() < doneAt_) return kStatusWorking;
  return mode_ == FlashWindowMode::A ? kStatusModeA : kStatusModeB;
}

std::optional<std::size_t> SerialFlashWindow::position() const {
  // Registers 4 (low) and 5 (high) address the position buffer; in mode A the address is offset by
  // kModeABase, and lower values reach nothing.
  std::size_t address = (std::size_t(registers_[5]) << 8) | registers_[4];
  if (mode_ == FlashWindowMode::A) {
    if (address < kModeABase) return std::nullopt;
    address -= kModeABase;
  }
  if (address >= kPositions) return std::nullopt;
  return address;
}

void SerialFlashWindow::write(std::uint8_t offset, std::uint8_t value) {
  // Bit 4 of register 6 selects device 1 when set and device 0 when clear; the value is still
  // latched in register 6.
  if (offset == 6) selected_ = ((value & kDeviceBit) != 0) == (number_ != 0);
  if (offset != 7) {
    registers_[offset & 7] = value;
    return;
  }
  // The controller takes a command only when its window is up and the last one is done.
  if (!selected_ || !up() || clock_->now() < doneAt_) return;
  if (!drive_->takeCommand()) return;
  std::chrono::nanoseconds takes = kOperationTime;
  switch (value) {
    case kStore:
      if (auto at = position()) positions_[*at] = registers_[3];
      break;
    case kLoad: {
      const auto at = position();
      registers_[3] = at ? positions_[*at] : 0x00;
      break;
    }
    case kTransfer: {
      const bool a = mode_ == FlashWindowMode::A;
      // Counts are little-endian in mode A and big-endian otherwise; e.g. registers 1=0x04, 2=0x00
      // give 4 in mode A and 1024 in mode B.
      const std::size_t writeCount =
          a ? (registers_[1] | (registers_[2] << 8)) : ((registers_[1] << 8) | registers_[2]);
      const std::size_t readCount =
          a ? (registers_[4] | (registers_[5] << 8)) : ((registers_[4] << 8) | registers_[5]);
      chip_->select();
      for (std::size_t i = 0; i < writeCount; ++i) {
        // Bytes beyond the buffer are sent as 0xFF; read bytes land after the written ones, and
        // those past the buffer are lost.
        chip_->exchange(i < kPositions ? positions_[i] : 0xFF);
      }
      for (std::size_t i = 0; i < readCount; ++i) {
        const std::uint8_t in = chip_->exchange(0xFF);
        if (writeCount + i < kPositions) positions_[writeCount + i] = in;
      }
      // Busy time grows by kByteTime for each byte clocked.
      takes += kByteTime * std::int64_t(writeCount + readCount);
      break;
    }
    case kEndTransfer:
      chip_->deselect();
      break;
    default:
      // Unknown commands leave doneAt_ unchanged, so they take no time.
      return;
  }
  doneAt_ = clock_->now() + takes;
}

void SerialFlashWindow::leave() {
  if (chip_) chip_->deselect();
  chip_.reset();
  drive_->restartFromFlash();
}

}  // namespace zelkor::sim
