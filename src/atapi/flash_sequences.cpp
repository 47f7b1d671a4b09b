// The flash sequences and the read-back verification.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "atapi/atapi_device.h"
#include "atapi/bytes.h"
#include "atapi/handshake.h"

namespace zelkor::atapi {

namespace {

constexpr std::size_t kSmallImageSize = 131072;
constexpr std::size_t kBankSize = protocol::kFlashBankSize;

// transferOption picks the alternate program control in both BankFlash and BufferFlash.
std::uint8_t ProgramControl(bool transferOption) {
  return transferOption ? protocol::kControlProgramAlternate : protocol::kControlProgram;
}

}  // namespace

// Folds the five words from left to right. Each of the four steps combines the running value with
// the next word, using the low two bits of a selector nibble: 0 add, 1 subtract, 2 multiply, 3
// divide. The nibbles come from the two challenge bytes XORed with the first two masks, high
// nibble first. Example: first 0xA5 and second 0x3C give all-zero selectors, so words 1,2,3,4,5
// fold as 3, 6, 10, 15 and the answer is 15.
std::uint16_t HandshakeAnswer(std::array<std::uint16_t, 5> words, std::uint8_t first,
                              std::uint8_t second) {
  for (std::uint16_t& w : words) {
    if (w == 0) w = 1;
  }
  const std::uint8_t x = first ^ protocol::kHandshakeMasks[0];
  const std::uint8_t y = second ^ protocol::kHandshakeMasks[1];
  const std::array<std::uint8_t, 4> selectors{std::uint8_t(x >> 4), std::uint8_t(x & 0x0F),
                                              std::uint8_t(y >> 4), std::uint8_t(y & 0x0F)};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint32_t a = words[i];
    const std::uint32_t b = words[i + 1];  // never 0: zeros became 1 and results stay above 0
    std::uint32_t result = 0;
    switch (selectors[i] & 0x03) {
      case 0:
        result = a + b;
        break;
      case 1:
        // A negative result wraps in 32 bits and keeps its low 16 bits, so 3 - 5 gives 0xFFFE.
        result = a - b;
        break;
      case 2:
        result = a * b;
        break;
      default:
        result = a / b;
        break;
    }
    words[i + 1] = static_cast<std::uint16_t>(result);
    // A result whose low 16 bits are zero, such as 256 * 256, becomes 1.
    if (words[i + 1] == 0) words[i + 1] = 1;
  }
  return words[4];
}

std::uint8_t AtapiDevice::FlashSmallImage(std::span<const std::uint8_t> image,
                                          bool transferOption) {
  // When the flash ID can be read, the banked path runs with 4096-byte blocks; otherwise the block
  // download runs.
  if (ReadFlashId()) return BankFlash(image, 4096, transferOption);
  return BlockDownload(image);
}

std::uint8_t AtapiDevice::BlockDownload(std::span<const std::uint8_t> image) {
  // A revision that starts with '0' counts as download mode being open already, so DownloadEnter
  // is skipped.
  const bool enterAlreadyOpen = !identity.revision.empty() && identity.revision.front() == '0';
  if (!enterAlreadyOpen && !DownloadEnter()) return 0;
  const std::size_t block = protocol::kDownloadBlockSize;
  // Only whole 4096-byte blocks are sent: 32 for a 131072-byte image.
  const std::size_t blocks = image.size() / block;
  // Programming after downloading nothing would overwrite the flash with whatever the drive held.
  if (blocks == 0 || outBuffer.size() < block + 2) return 0;
  bool passed = false;
  // Runs up to three passes. A failed block restarts from block 0, and the program command follows
  // only a pass in which every block went through.
  for (int pass = 0; pass < 3 && !passed; ++pass) {
    passed = true;
    for (std::size_t k = 0; k < blocks; ++k) {
      // The two bytes past the block are zeroed on every block.
      std::fill_n(outBuffer.begin(), block + 2, std::uint8_t{0});
      std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(k * block), block, outBuffer.begin());
      if (!DownloadBlock(static_cast<std::uint32_t>(k * block),
                         static_cast<std::uint32_t>(block))) {
        passed = false;
        break;
      }
    }
  }
  if (!passed) return 0;
  return DownloadProgram(static_cast<std::uint32_t>(image.size()));
}

std::uint8_t AtapiDevice::BankFlash(std::span<const std::uint8_t> image, std::int32_t bankBlockSize,
                                    bool transferOption) {
  // The layout nibble is read from inBuffer after IdentityCheck. If the check fails, the drive
  // counts as not banked.
  const bool banked = IdentityCheck() &&
                      (inBuffer[protocol::kExtendedLayoutOffset] & 0x0F) == protocol::kBankedLayout;
  // A banked drive gets one pass per 64 KiB bank, so a 262144-byte image gives 4. Other drives get
  // one pass. A 131072-byte image always gets two.
  std::size_t passes = banked ? image.size() / kBankSize : 1;
  if (image.size() == kSmallImageSize) passes = 2;
  // An image below one bank would otherwise "succeed" without anything written.
  if (passes == 0) return 0;
  // remaining counts down from passes to 1. Banked drives load banks 0, 1, 2 and so on. A two-pass
  // drive without banks loads bank 1, then bank 0. A single pass uses 0xFF.
  for (std::size_t remaining = passes; remaining >= 1; --remaining) {
    WaitReady(60);
    // The profile is uploaded again before every pass, and an unknown chip ends the sequence
    // before anything is loaded.
    UploadProfile();
    if (unknownChip) return 0;
    std::uint8_t bank = 0xFF;
    if (passes > 1) {
      bank = static_cast<std::uint8_t>(banked ? passes - remaining : remaining - 1);
    }
    if (!LoadBank(image, bank, bankBlockSize)) return 0;
    waitTimer.WaitSeconds(1.0);
    std::uint8_t control = ProgramControl(transferOption);
    // A drive without banks takes the upper half first, always with the plain control.
    if (!banked && passes > 1 && remaining == passes) control = protocol::kControlProgram;
    if (!WriteBufferBank(0, 0, bank, control)) return 0;
  }
  return 1;
}

std::uint8_t AtapiDevice::LoadBank(std::span<const std::uint8_t> image, std::uint8_t bank,
                                   std::int32_t bankBlockSize) {
  std::span<const std::uint8_t> data = image;
  // Only banks 0 and 1 are cut out of the image; any other value, 0xFF included, loads from the
  // image's start.
  if (bank == 0 || bank == 1) {
    // A bank beyond the end of the image has nothing to load; refuse rather than read past it.
    if (image.size() < (bank + 1u) * kBankSize) return 0;
    data = image.subspan(bank * kBankSize, kBankSize);
  }
  // Each block leaves through outBuffer and returns in inBuffer, so it has to fit both.
  if (bankBlockSize < 1 || static_cast<std::size_t>(bankBlockSize) > outBuffer.size() ||
      static_cast<std::size_t>(bankBlockSize) > inBuffer.size()) {
    return 0;
  }
  const auto size = static_cast<std::size_t>(bankBlockSize);
  // With 4096-byte blocks, a 65536-byte bank is 16 blocks; a trailing part shorter than a block is
  // not loaded.
  const std::size_t blocks = data.size() / size;
  if (blocks == 0) return 0;  // nothing would be loaded, yet the program command would follow
  // Each attempt writes every block, then reads every block back. Any failed write, short read or
  // mismatch restarts the whole attempt.
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool ok = true;
    for (std::size_t k = 0; k < blocks && ok; ++k) {
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(k * size), size, outBuffer.begin());
      ok = WriteBuffer(static_cast<std::uint32_t>(k * size), static_cast<std::uint32_t>(size),
                       protocol::kControlData);
    }
    for (std::size_t k = 0; k < blocks && ok; ++k) {
      const auto offset = static_cast<std::uint32_t>(k * size);
      ok = ReadBuffer(offset, static_cast<std::uint32_t>(size)) &&
           Delivered(static_cast<std::uint32_t>(size)) &&
           std::equal(inBuffer.begin(), inBuffer.begin() + static_cast<std::ptrdiff_t>(size),
                      data.begin() + offset);
    }
    if (ok) return 1;
  }
  return 0;
}

std::uint8_t AtapiDevice::FlashImage(std::span<const std::uint8_t> image, bool transferOption,
                                     bool markedBanner) {
  if (!BufferFlash(image, transferOption)) return 0;
  // The handshake and the return wait a fixed second after programming.
  services_.clock->sleepFor(std::chrono::milliseconds(1000));
  if (markedBanner) {
    // The handshake is owed to the drive, but its outcome does not change the flash.
    WaitReady(60);
    PostFlashHandshake();
  }
  return 1;
}

std::uint8_t AtapiDevice::BufferFlash(std::span<const std::uint8_t> image, bool transferOption) {
  // The timeout is set first, so it covers every command of the sequence, including the final
  // program command.
  SetTimeout(120);
  WaitReady(60);
  StopDisc();
  UploadProfile();
  if (unknownChip) return 0;
  if (!LoadImageChecked(image)) return 0;
  // Three seconds pass between the verified load and the program command.
  waitTimer.WaitSeconds(3.0);
  // Offset and count are 0, so this command carries no data, only the program control.
  return WriteBuffer(0, 0, ProgramControl(transferOption));
}

std::uint8_t AtapiDevice::LoadImageChecked(std::span<const std::uint8_t> image) {
  if (blockSize < 1 || static_cast<std::size_t>(blockSize) > outBuffer.size() ||
      static_cast<std::size_t>(blockSize) > inBuffer.size()) {
    return 0;
  }
  const auto block = static_cast<std::size_t>(blockSize);
  // Less than one whole block is no firmware; programming it would overwrite the boot code.
  if (image.size() < block) return 0;
  // Rounds up, so the last block may be short: 100000 bytes with 4096-byte blocks gives 25 blocks,
  // the last of 1696 bytes.
  const std::size_t blocks = (image.size() + block - 1) / block;
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool ok = true;
    for (std::size_t i = 0; i < blocks && ok; ++i) {
      const std::size_t start = i * block;
      const std::size_t length = std::min(block, image.size() - start);
      const auto offset = static_cast<std::uint32_t>(start);
      const auto count = static_cast<std::uint32_t>(length);
      // Both buffers are cleared over the block, so bytes left from the previous block cannot pass
      // the comparison.
      std::fill_n(outBuffer.begin(), length, std::uint8_t{0});
      std::fill_n(inBuffer.begin(), length, std::uint8_t{0});
      std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(start), length, outBuffer.begin());
      // Unlike LoadBank, each block is read back right after it is written, and a failure restarts
      // from the first block.
      if (!WriteBuffer(offset, count, protocol::kControlData) || !ReadBuffer(offset, count)) {
        ok = false;
        break;
      }
      for (std::size_t p = 0; p < length; ++p) {
        if (inBuffer[p] != outBuffer[p]) {
          // Pos is the byte's position within the block, not within the image; only the first
          // mismatch is recorded.
          char line[80];
          std::snprintf(line, sizeof line, "R = %.2x , W = %.2x , Pos = %d(%x)", inBuffer[p],
                        outBuffer[p], static_cast<int>(p), static_cast<unsigned>(p));
          lastDiagnostic = line;
          ok = false;
          break;
        }
      }
    }
    if (ok) return 1;
  }
  return 0;
}

std::uint8_t AtapiDevice::FlashChunkedImage(std::span<const std::uint8_t> image) {
  constexpr std::size_t kTail = 16;
  // The last 16 bytes must all lie in 0x14..0x7E, or nothing is sent.
  if (image.size() < kTail) return 0;
  const auto tail = image.last(kTail);
  if (!std::all_of(tail.begin(), tail.end(),
                   [](std::uint8_t b) { return b >= 0x14 && b <= 0x7E; })) {
    return 0;
  }
  UnlockImageLoad();
  std::uint32_t sum = 0;
  // The image is summed as big-endian 32-bit words, wrapping modulo 2^32. The 1 to 3 trailing
  // bytes of a length not divisible by 4 are left out. The same sum goes with every chunk.
  for (std::size_t at = 0; at + 4 <= image.size(); at += 4) sum += GetBe32(image, at);
  const std::size_t chunk = protocol::kImageChunkSize;
  if (outBuffer.size() < chunk) return 0;
  const std::size_t chunks = (image.size() + chunk - 1) / chunk;
  for (std::size_t k = 0; k < chunks; ++k) {
    const std::size_t start = k * chunk;
    const std::size_t length = std::min(chunk, image.size() - start);
    // A short last chunk still travels whole; the rest is what the buffer held before.
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(start), length, outBuffer.begin());
    // The first chunk is marked 0x00, the last 0x10 and the others 0xFF. A one-chunk image is
    // tested as first, so it is marked 0x00.
    std::uint8_t position = protocol::kChunkMiddle;
    if (k == 0) {
      position = protocol::kChunkFirst;
    } else if (k == chunks - 1) {
      position = protocol::kChunkLast;
    }
    if (!LoadImageChunk(sum, position)) return 0;
  }
  return 1;
}

std::uint8_t AtapiDevice::PostFlashHandshake() {
  // The five words are taken from the table answer's first 10 bytes before ReadChallenge reuses
  // inBuffer.
  if (!ReadHandshakeTable(0, 0)) return 0;
  std::array<std::uint16_t, 5> words{};
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = GetBe16(inBuffer, 2 * i);
  if (!ReadChallenge()) return 0;
  const std::uint16_t answer = HandshakeAnswer(words, inBuffer[protocol::kChallengeSelectorOffset],
                                               inBuffer[protocol::kChallengeSelectorOffset + 1]);
  // The answer block is random bytes seeded from the clock, except bytes 34 and 35.
  std::minstd_rand random(static_cast<std::uint32_t>(services_.clock->now().count()));
  for (std::size_t i = 0; i < kVendorAnswerLength; ++i) {
    outBuffer[i] = static_cast<std::uint8_t>(random() & 0xFF);
  }
  // The high byte is XORed with the third mask and the low byte with the fourth.
  outBuffer[protocol::kAnswerOffset] = std::uint8_t((answer >> 8) ^ protocol::kHandshakeMasks[2]);
  outBuffer[protocol::kAnswerOffset + 1] =
      std::uint8_t((answer & 0xFF) ^ protocol::kHandshakeMasks[3]);
  return SendAnswer();
}

std::uint8_t AtapiDevice::VerifyFlash(std::span<const std::uint8_t> image, bool transferOption) {
  WaitReady(30);
  struct Span {
    std::uint32_t first, last;
  };
  std::optional<Span> skipped;
  if (!transferOption) {
    if (ReadFlashMap()) {
      // The count comes from the drive; it can name no more entries than were transferred,
      // and no more than the 128-byte answer holds.
      const std::size_t named = std::size_t(inBuffer[0]) + inBuffer[1];
      const std::size_t sent = last.transferred >= 2 ? (last.transferred - 2) / 8 : 0;
      const std::size_t count = std::min({named, sent, std::size_t{(kVendorAnswerLength - 2) / 8}});
      if (count > 0) {
        // The span runs from the first entry's first word to the last counted entry's second word.
        // With count 2, these are the words at offsets 2 and 14.
        skipped = Span{GetBe32(inBuffer, 2), GetBe32(inBuffer, 2 + 8 * (count - 1) + 4)};
      }
    } else {
      // If the map cannot be read, only image byte 0 is exempt from comparison.
      skipped = Span{0, 0};
    }
  }
  // A trailing part shorter than 128 bytes is not compared.
  const std::size_t pieces = image.size() / kVendorAnswerLength;
  for (std::size_t k = 0; k < pieces; ++k) {
    // 512 pieces of 128 bytes make one 64 KiB bank, so piece 600 reads bank 1 at offset 11264.
    if (!ReadFlash(static_cast<std::uint8_t>(k / 512),
                   static_cast<std::uint16_t>((k % 512) * kVendorAnswerLength)) ||
        !Delivered(kVendorAnswerLength)) {
      return 0;
    }
    for (std::size_t j = 0; j < kVendorAnswerLength; ++j) {
      const std::size_t p = k * kVendorAnswerLength + j;
      if (skipped && p >= skipped->first && p <= skipped->last) continue;
      const std::uint8_t read = inBuffer[j];
      if (image[p] == read) continue;
      // That range reads as 0 on drives that protect it; a 0 there is no difference.
      if (p >= 0x2000 && p <= 0x3FFF && read == 0) continue;
      return 0;
    }
  }
  return 1;
}

}  // namespace zelkor::atapi
