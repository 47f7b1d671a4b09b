#pragma once
// The INQUIRY answers of a simulated drive: the standard 96 bytes built from the INQUIRY record
// of its current firmware, and the extended answer with the flash identity and layout.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/drive/drive_config.h"
#include "sim/drive/firmware_builder.h"

namespace zelkor::sim {

inline constexpr std::size_t kExtendedInquirySize = 240;

// Both return the bytes written into `out` (at most its size).
std::size_t StandardInquiry(const FirmwareIdentity& identity, std::span<std::uint8_t> out);
std::size_t ExtendedInquiryAnswer(const FirmwareIdentity& identity, const DriveConfig& config,
                                  std::span<std::uint8_t> out);

}  // namespace zelkor::sim
