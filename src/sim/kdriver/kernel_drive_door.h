#pragma once
// The kernel driver's door to one simulated drive: the same SimulatedDrive that the
// pass-through and the task file reach, seen as the driver sees it after selecting its slot.
// It answers the status block, the ATA identification with the drive's DMA modes, SET TRANSFER
// MODE, the flash operations on the parallel chip that holds the drive's flash, and the reset
// that makes the drive run what its flash now holds (so every door reports the new firmware).
//
// The flash operations need the drive prepared for flashing first; a reset ends that.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "platform/clock.h"
#include "sim/drive/simulated_drive.h"
#include "sim/kdriver/parallel_flash_chip.h"

namespace zelkor::sim {

// The ATA identification as the driver returns it: 256 little-endian words.
using AtaIdentification = std::array<std::uint8_t, 512>;

class KernelDriveDoor {
 public:
  KernelDriveDoor(SimulatedDrive& drive, const platform::Clock& clock);

  SimulatedDrive& drive() { return *drive_; }
  const KernelDoorConfig& config() const { return drive_->config().kernel; }

  // Whether a selection of the slot finishes (the fault of a slot that never answers).
  // A drive without power never finishes one either.
  bool completes() const { return !config().neverCompletes && drive_->powered(); }
  // The 24 characters of vendor and product and the 4 of the revision, blank-padded.
  std::array<char, 28> identification() const;

  std::optional<AtaIdentification> identify();
  bool setTransferMode(std::uint8_t mode);
  // The transfer mode value last set, none before any.
  std::optional<std::uint8_t> transferMode() const;
  bool reset();

  bool prepare();
  bool prepared() const;
  // The chip's IDs; the fault of a chip that answers only the retried identification gives
  // all-ones IDs the first time.
  std::optional<std::array<std::uint8_t, 2>> readId(bool retry);
  bool erase();
  bool writePage(std::uint32_t address, std::span<const std::uint8_t, 128> data);
  bool writeBytes(std::uint32_t address, std::span<const std::uint8_t, 128> data);
  std::optional<std::uint8_t> readByte(std::uint32_t address);
  bool readBlock(std::uint32_t address, std::span<std::uint8_t, 256> out);

  const ParallelFlashChip& chip() const { return chip_; }

 private:
  static bool Fails(int limit, int& failed);

  SimulatedDrive* drive_;
  ParallelFlashChip chip_;
  mutable std::mutex mutex_;
  std::uint16_t word63_;
  std::uint16_t word88_;
  std::optional<std::uint8_t> mode_;
  bool prepared_ = false;
  int resetsFailed_ = 0;
  int identifiesFailed_ = 0;
  int setModesFailed_ = 0;
};

}  // namespace zelkor::sim
