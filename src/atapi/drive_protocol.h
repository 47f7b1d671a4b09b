#pragma once
// Values agreed between this program and the drive firmware. The host and the simulated drive
// both read them from here, so the two sides can never disagree.
#include <array>
#include <cstdint>
#include <string_view>

namespace zelkor::atapi::protocol {

// Unlock of the chunked image load (special model): a nine-character ASCII guard word in CDB
// bytes 2..10 and a guard byte in byte 11, repeated in byte 11 of every chunk.
inline constexpr std::string_view kImageLoadGuardWord = "ZLK-IMGLD";
inline constexpr std::uint8_t kImageLoadGuardByte = 0x5A;
static_assert(kImageLoadGuardWord.size() == 9);

// The after-flash handshake: challenge bytes 32 and 33 are combined with the first two masks to
// choose the fold operations; the answer's high and low bytes are combined with the last two.
inline constexpr std::array<std::uint8_t, 4> kHandshakeMasks{0xA5, 0x3C, 0x5F, 0xC3};
inline constexpr std::size_t kChallengeSelectorOffset = 32;  // and 33
inline constexpr std::size_t kAnswerOffset = 34;             // and 35

// The extended INQUIRY answer.
inline constexpr std::string_view kExtendedTagPrimary = "QUANDERO";
inline constexpr std::string_view kExtendedTagAlternate = "EXTRAINQ";
inline constexpr std::size_t kExtendedTagOffset = 96;
inline constexpr std::size_t kExtendedVersionOffset = 104;  // big-endian, at least 10
inline constexpr std::uint16_t kMinExtendedVersion = 10;
inline constexpr std::size_t kExtendedFlashIdOffset = 106;  // 4 bytes
inline constexpr std::size_t kExtendedLayoutOffset = 112;   // low nibble 1 = banked flash
inline constexpr std::uint8_t kBankedLayout = 1;

// Chunks of the special model's image load.
inline constexpr std::size_t kImageChunkSize = 16384;
inline constexpr std::uint8_t kChunkFirst = 0x00;
inline constexpr std::uint8_t kChunkLast = 0x10;
inline constexpr std::uint8_t kChunkMiddle = 0xFF;

// Programming controls of WRITE BUFFER.
inline constexpr std::uint8_t kControlData = 0x00;
inline constexpr std::uint8_t kControlProfileEnd = 0x7F;
inline constexpr std::uint8_t kControlProgram = 0x80;
inline constexpr std::uint8_t kControlProgramAlternate = 0xA0;

// Buffer offset at which the two oldest profiles are uploaded in one piece.
inline constexpr std::uint32_t kLegacyProfileOffset = 0x80000;

// Flash reads and the block download.
inline constexpr std::size_t kFlashReadSize = 128;
inline constexpr std::size_t kFlashBankSize = 65536;
inline constexpr std::size_t kDownloadBlockSize = 4096;

}  // namespace zelkor::atapi::protocol
