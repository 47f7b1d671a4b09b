#pragma once
// The flash chips the kernel driver can program: the IDs a chip answers with, how it is
// programmed and how large it is. The last row stands for a chip that matched none of the
// others and never takes part in a lookup.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zelkor::kdriver {

// How the blocks of a chip are programmed.
inline constexpr std::uint8_t kPageWriteChip = 0;    // page writes, no separate erase
inline constexpr std::uint8_t kByteProgramChip = 1;  // chip erase first, then byte programming

struct KernelFlashChip {
  std::uint8_t manufacturer;
  std::uint8_t device;
  std::uint8_t kind;
  std::uint32_t size;        // bytes
  std::uint32_t sectorSize;  // bytes; informative only
  const char* name;          // informative only
};

inline constexpr std::size_t kKernelChipRows = 70;
// Row numbers are 1-based; this one is the unrecognised chip.
inline constexpr std::uint8_t kUnrecognisedChipRow = 70;

std::span<const KernelFlashChip, kKernelChipRows> KernelFlashChips();

// The 1-based row of the first of rows 1..69 with these IDs; 0 when none has them.
std::uint8_t FindKernelFlashChip(std::uint8_t manufacturer, std::uint8_t device);

}  // namespace zelkor::kdriver
