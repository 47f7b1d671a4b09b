#pragma once
// A serial (SPI) flash chip as the drive controller's serial-flash interface sees it: bytes go
// in while the chip is selected, answer bytes come out, and commands that change the memory run
// when the chip is deselected. The chip's memory is the drive's flash itself.
//
// What it models: the ID reads (0x90 and 0xAB with three address bytes, 0x9F JEDEC), the status
// register with its busy (0x01), write-enable latch (0x02), auto-increment (0x40) and protection
// bits, write enable/disable, the status write (after write enable, or after 0x50 on chips that
// have it; its block-protection bits 0x1C, when any is set, protect the whole chip), read (0x03)
// and fast read (0x0B, one dummy byte), sector and chip erase, page program (wrapping within its
// 256-byte page) and the auto-increment byte or word program. Programming only clears bits (erased
// cells read 0xFF). Erase and program need the write-enable latch and take machine time; while the
// chip is busy it ignores every command but the status read.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "sim/drive/flash_cells.h"

namespace zelkor::sim {

// How a chip answers the ID reads.
enum class SpiIdStyle : std::uint8_t {
  Addressed,  // 0x90 + address: manufacturer and device (address bit 0 swaps them); 0xAB:
              // device; 0x9F: manufacturer, type, capacity
  JedecOnly,  // only 0x9F: manufacturer, type, device
};

struct SpiChipKind {
  std::uint8_t manufacturer = 0;
  std::uint8_t device = 0;
  std::uint32_t size = 0;
  std::uint32_t sectorSize = 0;
  std::uint8_t sectorErase = 0xD8;  // erases one sector of sectorSize
  std::vector<std::uint8_t> chipErase{0xC7, 0x60};
  std::uint8_t pageProgram = 0x02;          // 0: none
  std::vector<std::uint8_t> autoIncrement;  // opcodes of the auto-increment program
  std::uint8_t autoIncrementUnit = 1;       // bytes per auto-increment step
  bool statusWriteEnable = false;           // has 0x50
  SpiIdStyle idStyle = SpiIdStyle::Addressed;
  std::uint8_t jedecType = 0x20;
};

// The serial chips the simulated drives can carry. The pair 00/FF is left out: a device ID of
// 0xFF is what an absent chip answers, so no host can identify such a part.
const std::vector<SpiChipKind>& SpiChipKinds();
const SpiChipKind* FindSpiChipKind(std::uint8_t manufacturer, std::uint8_t device);
// The chip a drive of this flash size carries unless its machine file names one.
SpiChipKind DefaultSpiChipKind(std::size_t flashSize, std::uint8_t manufacturer,
                               std::uint8_t device);

struct SpiTiming {
  std::chrono::nanoseconds pageProgram{1'000'000};
  std::chrono::nanoseconds autoIncrementStep{5'000};
  std::chrono::nanoseconds smallSectorErase{40'000'000};   // 4 KB
  std::chrono::nanoseconds largeSectorErase{150'000'000};  // larger sectors
  std::chrono::nanoseconds chipErasePerMegabyte{500'000'000};
  std::chrono::nanoseconds statusWrite{5'000'000};
};

class SpiFlashChip {
 public:
  // `memory` must outlive the chip and hold at least `kind.size` bytes; the chip changes them
  // only through it.
  SpiFlashChip(SpiChipKind kind, FlashCells& memory, const platform::Clock& clock,
               SpiTiming timing = {});

  void select();
  // One byte each way while selected.
  std::uint8_t exchange(std::uint8_t in);
  void deselect();

  std::uint8_t status() const;
  const SpiChipKind& kind() const { return kind_; }
  // Fault: reads of this address give the byte with bit 0 flipped.
  void setWeakByte(std::optional<std::uint32_t> address) { weakByte_ = address; }

 private:
  bool busy() const { return clock_->now() < busyUntil_; }
  void startBusy(std::chrono::nanoseconds duration);
  std::uint32_t address() const;
  std::uint8_t memoryAt(std::uint32_t address) const;
  void program(std::uint32_t address, std::span<const std::uint8_t> data, bool wrapInPage);
  void erase(std::uint32_t start, std::uint32_t length);
  void run();
  bool isAutoIncrement(std::uint8_t opcode) const;

  SpiChipKind kind_;
  FlashCells* memory_;
  const platform::Clock* clock_;
  SpiTiming timing_;
  std::optional<std::uint32_t> weakByte_;

  bool selected_ = false;
  bool ignored_ = false;  // the command arrived while busy
  std::vector<std::uint8_t> command_;
  bool writeEnabled_ = false;
  bool statusWriteOpen_ = false;  // after 0x50
  std::uint8_t protection_ = 0;   // status bits 0x9C
  bool autoIncrementActive_ = false;
  std::uint32_t autoIncrementAddress_ = 0;
  std::chrono::nanoseconds busyUntil_{0};
};

}  // namespace zelkor::sim
