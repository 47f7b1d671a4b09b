/*
 * Serves the kernel driver's requests for one drive: identity strings, an ATA identification block
 * built from the drive's identity and DMA mode words, transfer-mode selection, reset, and flash
 * operations handed to a ParallelFlashChip over the drive's flash cells. Each request first needs
 * drive_->takeCommand() to return true; configured fault counters then make the first few
 * identify, set-mode and reset calls fail. Flash operations also need prepare() to have run, and
 * reset() clears that along with the selected modes before restarting the drive from its flash.
 */
#include "sim/kdriver/kernel_drive_door.h"

#include <algorithm>
#include <string>

namespace zelkor::sim {

namespace {

// With no chip in the config, the largest part that fits the flash is used. Known IDs take that
// part's row even if its size exceeds the flash, and the chip later clips it to the memory it
// covers.
ParallelChipRow ChipOf(const DriveConfig& config) {
  const ParallelChipRow fitting = DefaultParallelChip(config.flashSize);
  if (!config.kernel.chip) return fitting;
  const auto& id = *config.kernel.chip;
  if (const ParallelChipRow* known = FindParallelChip(id[0], id[1])) return *known;
  // A part of IDs no host knows: a byte-program chip of the size that fits.
  return {id[0], id[1], ParallelChipKind::ByteProgram, fitting.size};
}

ParallelFlashFaults ChipFaults(const KernelDoorConfig& config) {
  return {config.writeFails, config.eraseFails, config.badByte};
}

std::string Padded(std::string text, std::size_t width) {
  // resize pads with blanks and also cuts longer text down to exactly width.
  text.resize(width, ' ');
  return text;
}

// ATA strings hold two characters per word, the first in the high byte.
void PutAtaString(AtaIdentification& data, std::size_t word, std::size_t words,
                  const std::string& text) {
  const std::string padded = Padded(text, words * 2);
  for (std::size_t i = 0; i < words; ++i) {
    // "AB" placed at word 10 stores 'B' in byte 20 and 'A' in byte 21, so the little-endian word
    // reads 0x4142 with 'A' in the high byte.
    data[2 * (word + i)] = std::uint8_t(padded[2 * i + 1]);
    data[2 * (word + i) + 1] = std::uint8_t(padded[2 * i]);
  }
}

void PutWord(AtaIdentification& data, std::size_t word, std::uint16_t value) {
  data[2 * word] = std::uint8_t(value);
  data[2 * word + 1] = std::uint8_t(value >> 8);
}

}  // namespace

KernelDriveDoor::KernelDriveDoor(SimulatedDrive& drive, const platform::Clock& clock)
    : drive_(&drive),
      chip_(ChipOf(drive.config()), drive.cells(), clock, ChipFaults(drive.config().kernel)),
      word63_(drive.config().kernel.word63),
      word88_(drive.config().kernel.word88) {}

// A negative limit fails every call. Otherwise the first `limit` calls fail and count up, and
// every later call succeeds: with limit 2, only calls 1 and 2 fail.
bool KernelDriveDoor::Fails(int limit, int& failed) {
  if (limit < 0) return true;
  if (failed < limit) {
    ++failed;
    return true;
  }
  return false;
}

std::array<char, 28> KernelDriveDoor::identification() const {
  const FirmwareIdentity identity = drive_->identity();
  const std::string text =
      Padded(identity.vendor, 8) + Padded(identity.product, 16) + Padded(identity.revision, 4);
  std::array<char, 28> out{};
  std::copy_n(text.begin(), out.size(), out.begin());
  return out;
}

std::optional<AtaIdentification> KernelDriveDoor::identify() {
  if (!drive_->takeCommand()) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (Fails(config().identifyFails, identifiesFailed_)) return std::nullopt;
  const FirmwareIdentity identity = drive_->identity();
  AtaIdentification data{};
  PutWord(data, 0, 0x85C0);  // packet device, CD/DVD, removable, DRQ within 50 us
  PutAtaString(data, 10, 10, drive_->config().id);
  PutAtaString(data, 23, 4, identity.revision);
  PutAtaString(data, 27, 20, identity.vendor + " " + identity.product);
  PutWord(data, 49, 0x0300);  // LBA and DMA
  PutWord(data, 53, 0x0006);  // words 64-70 and 88 valid
  PutWord(data, 63, word63_);
  PutWord(data, 64, 0x0003);  // PIO modes 3 and 4
  PutWord(data, 88, word88_);
  return data;
}

bool KernelDriveDoor::setTransferMode(std::uint8_t mode) {
  if (!drive_->takeCommand()) return false;
  std::lock_guard lock(mutex_);
  if (Fails(config().setModeFails, setModesFailed_)) return false;
  // Words 63 and 88 hold the supported modes in their low byte and the selected mode in their high
  // byte. For mode 0x22, number is 2 and bit is 0x04; the mode needs bit 2 in word 63's low byte,
  // then word 63's high byte becomes 0x04 and word 88's high byte is cleared.
  const std::uint8_t number = mode & 0x07;
  const std::uint16_t bit = std::uint16_t(1u << number);
  // SET FEATURES 03h: 00h/01h PIO default, 08h+n PIO n, 20h+n multiword DMA n, 40h+n Ultra DMA
  // n; a mode the drive does not support is aborted. Selecting a DMA mode deselects the other
  // DMA kind.
  switch (mode & 0xF8) {
    case 0x00:
      // Only 0x00 and 0x01 are accepted in this group; 0x02..0x07 are refused.
      if (mode > 0x01) return false;
      break;
    case 0x08:
      if (number > 4) return false;
      break;
    case 0x20:
      if (!(word63_ & bit)) return false;
      word63_ = std::uint16_t((word63_ & 0x00FF) | (bit << 8));
      word88_ &= 0x00FF;
      break;
    case 0x40:
      if (!(word88_ & bit)) return false;
      word88_ = std::uint16_t((word88_ & 0x00FF) | (bit << 8));
      word63_ &= 0x00FF;
      break;
    default:
      return false;
  }
  // A refused mode returns before this line, so mode_ keeps the last accepted value.
  mode_ = mode;
  return true;
}

std::optional<std::uint8_t> KernelDriveDoor::transferMode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

bool KernelDriveDoor::reset() {
  if (!drive_->takeCommand()) return false;
  {
    std::lock_guard lock(mutex_);
    if (Fails(config().resetFails, resetsFailed_)) return false;
    // The reset brings the drive back to its power-on transfer modes, which the host sets again.
    prepared_ = false;
    word63_ = config().word63;
    word88_ = config().word88;
    mode_.reset();
  }
  // This runs after the lock is released, once prepared_ and the mode words are back to their
  // configured state.
  drive_->restartFromFlash();
  return true;
}

bool KernelDriveDoor::prepare() {
  if (!drive_->takeCommand()) return false;
  std::lock_guard lock(mutex_);
  prepared_ = true;
  return true;
}

bool KernelDriveDoor::prepared() const {
  std::lock_guard lock(mutex_);
  return prepared_;
}

std::optional<std::array<std::uint8_t, 2>> KernelDriveDoor::readId(bool retry) {
  // prepared() locks mutex_ itself, so these methods call it before taking their lock_guard;
  // calling it while holding the non-recursive mutex would deadlock.
  if (!prepared() || !drive_->takeCommand()) return std::nullopt;
  // With idOnRetry set, only a call with retry set sees the chip's real IDs.
  if (config().idOnRetry && !retry) return std::array<std::uint8_t, 2>{0xFF, 0xFF};
  return std::array<std::uint8_t, 2>{chip_.manufacturer(), chip_.device()};
}

bool KernelDriveDoor::erase() {
  if (!prepared() || !drive_->takeCommand()) return false;
  std::lock_guard lock(mutex_);
  return chip_.eraseChip();
}

bool KernelDriveDoor::writePage(std::uint32_t address, std::span<const std::uint8_t, 128> data) {
  if (!prepared() || !drive_->takeCommand()) return false;
  std::lock_guard lock(mutex_);
  return chip_.writePage(address, data);
}

bool KernelDriveDoor::writeBytes(std::uint32_t address, std::span<const std::uint8_t, 128> data) {
  if (!prepared() || !drive_->takeCommand()) return false;
  std::lock_guard lock(mutex_);
  return chip_.writeBytes(address, data);
}

std::optional<std::uint8_t> KernelDriveDoor::readByte(std::uint32_t address) {
  if (!prepared() || !drive_->takeCommand()) return std::nullopt;
  std::lock_guard lock(mutex_);
  return chip_.readByte(address);
}

bool KernelDriveDoor::readBlock(std::uint32_t address, std::span<std::uint8_t, 256> out) {
  if (!prepared() || !drive_->takeCommand()) return false;
  std::lock_guard lock(mutex_);
  return chip_.readBlock(address, out);
}

}  // namespace zelkor::sim
