#pragma once
// The drive controller's serial-flash window, behind the task file while the drive is in flash
// mode. The controller offers it in one of two register layouts (the drive's "window mode"):
//
// - Mode A: status 0x72 when idle; the window positions lie at controller address 0x8800 on.
//   Transfer counts: +1/+2 write count low/high, +4/+5 read count low/high.
// - Mode B: status 0x73 when idle; the positions start at address 0. Transfer counts: +1/+2
//   write count high/low, +4/+5 read count high/low.
//
// In both, +5/+4 hold the high/low byte of a controller address and +3 the data byte, and a
// command written to +7 starts an operation: 0x01 stores +3 at the address, 0x00 loads the byte
// at the address into +3, 0x04 selects the chip and clocks out the write count of bytes from
// position 0 on, then clocks in the read count of bytes into the positions that follow, 0x05
// deselects the chip. While an operation runs the status reads 0x80. Right after the entry the
// controller shows 0x71 until the window is up; a drive whose window never comes up stays there.
//
// Leaving flash mode restarts the drive, which then runs whatever its flash now holds.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "sim/drive/drive_config.h"
#include "sim/flash/spi_flash_chip.h"
#include "sim/ide/flash_mode_window.h"

namespace zelkor::sim {

class SimulatedDrive;

class SerialFlashWindow final : public FlashModeWindow {
 public:
  static constexpr std::uint8_t kEntryModeByte = 0x2A;
  static constexpr std::uint8_t kStatusStarting = 0x71;
  static constexpr std::uint8_t kStatusModeA = 0x72;
  static constexpr std::uint8_t kStatusModeB = 0x73;
  static constexpr std::uint8_t kStatusWorking = 0x80;
  static constexpr std::uint16_t kModeABase = 0x8800;
  static constexpr std::size_t kPositions = 0x400;
  static constexpr std::chrono::nanoseconds kStartTime{2'000'000};
  static constexpr std::chrono::nanoseconds kOperationTime{2'000};
  static constexpr std::chrono::nanoseconds kByteTime{250};

  SerialFlashWindow(SimulatedDrive& drive, const platform::Clock& clock, std::uint8_t deviceNumber,
                    FlashWindowMode mode, SpiChipKind chip,
                    std::optional<std::uint32_t> badPage = std::nullopt);
  ~SerialFlashWindow() override;

  bool enter(std::uint8_t modeByte) override;
  std::uint8_t read(std::uint8_t offset) override;
  void write(std::uint8_t offset, std::uint8_t value) override;
  void leave() override;

 private:
  bool up() const;
  std::optional<std::size_t> position() const;
  void transfer();

  SimulatedDrive* drive_;
  const platform::Clock* clock_;
  std::uint8_t number_;
  FlashWindowMode mode_;
  SpiChipKind kind_;
  std::optional<std::uint32_t> badPage_;
  std::unique_ptr<SpiFlashChip> chip_;
  bool selected_ = false;
  std::array<std::uint8_t, 8> registers_{};
  std::array<std::uint8_t, kPositions> positions_{};
  std::chrono::nanoseconds upAt_{0};
  std::chrono::nanoseconds doneAt_{0};
};

// The chip a drive carries: the one its machine file names, else the one its flash size
// suggests. A named pair that no known part has gives a plain part answering that pair.
SpiChipKind FlashChipOf(const DriveConfig& config);

}  // namespace zelkor::sim
