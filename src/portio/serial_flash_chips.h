#pragma once
// The flash chips the port-level engine knows, as plain data: one record per chip kind, looked up
// by the manufacturer and device ID bytes the chip answers. Serial (SPI) chips carry interface
// 2; the parallel kinds (interface 1 or 0) are known by their IDs only, so that a drive carrying
// one is recognised and left unerased.
#include <array>
#include <cstdint>
#include <span>

namespace zelkor::portio {

struct FlashChipRecord {
  std::uint8_t manufacturer;
  std::uint8_t device;
  std::uint8_t interface;  // 2 serial; 1 and 0 parallel
  std::uint8_t reserved;
  std::uint32_t size;  // bytes; 0 stands for 65,536
  std::uint32_t sectorSize;
  // The three opcodes below describe the chip; the programming sequences take their commands
  // from the chip's family instead.
  std::uint8_t sectorEraseOpcode;
  std::uint8_t chipEraseOpcode;
  std::uint8_t statusWriteEnableOpcode;  // 0xFF: none
  const char* name;
};

inline constexpr std::uint8_t kSerialInterface = 2;
inline constexpr std::size_t kFlashChipCount = 120;

// All rows in table order; the last one stands for an unrecognised chip and never matches.
std::span<const FlashChipRecord, kFlashChipCount> FlashChipTable();

// The row for an ID pair: every row is scanned and the last match wins (one pair occurs twice
// among the parallel kinds). IDs of 0xFF never match. Null when no row matches.
const FlashChipRecord* FindFlashChip(std::uint8_t manufacturer, std::uint8_t device);

}  // namespace zelkor::portio
