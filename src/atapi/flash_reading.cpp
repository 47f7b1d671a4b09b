// Reading a drive's whole flash through the vendor read command, for a backup: the drive does
// not tell its flash size, so the banks it answers are counted first; then every 128-byte piece
// is read in order. Nothing is sent that writes.
#include <algorithm>

#include "atapi/atapi_device.h"

namespace zelkor::atapi {

namespace {

constexpr std::uint32_t kBankSize = protocol::kFlashBankSize;
constexpr std::uint32_t kPiecesPerBank = kBankSize / kVendorAnswerLength;
// The command carries the bank in one byte.
constexpr std::uint32_t kMaxBanks = 256;
constexpr std::uint8_t kIllegalRequest = 0x05;

}  // namespace

AtapiDevice::BankAnswer AtapiDevice::ProbeFlashBank(std::uint32_t bank) {
  if (ReadFlash(static_cast<std::uint8_t>(bank), 0) && Delivered(kVendorAnswerLength)) {
    return BankAnswer::Read;
  }
  // A bank beyond the chip is refused as an illegal request; anything else is a failed read.
  return last.senseKey == kIllegalRequest && !last.timedOut ? BankAnswer::Beyond
                                                            : BankAnswer::Failed;
}

std::uint32_t AtapiDevice::FlashSizeByReads() {
  if (ProbeFlashBank(0) != BankAnswer::Read) return 0;
  // Doubling finds a refused bank (or the command's limit), halving the first one refused.
  std::uint32_t readable = 0;
  std::uint32_t refused = 1;
  while (refused < kMaxBanks) {
    const BankAnswer answer = ProbeFlashBank(refused);
    if (answer == BankAnswer::Failed) return 0;
    if (answer == BankAnswer::Beyond) break;
    readable = refused;
    refused *= 2;
  }
  while (refused - readable > 1) {
    const std::uint32_t middle = readable + (refused - readable) / 2;
    const BankAnswer answer = ProbeFlashBank(middle);
    if (answer == BankAnswer::Failed) return 0;
    (answer == BankAnswer::Read ? readable : refused) = middle;
  }
  return refused * kBankSize;
}

std::uint8_t AtapiDevice::ReadWholeFlash(std::vector<std::uint8_t>& flash,
                                         const std::function<void(int)>& progress) {
  flash.clear();
  WaitReady(30);
  const std::uint32_t size = FlashSizeByReads();
  if (size == 0) return 0;
  flash.reserve(size);
  if (progress) progress(0);
  const std::uint32_t pieces = size / kVendorAnswerLength;
  for (std::uint32_t k = 0; k < pieces; ++k) {
    if (!ReadFlash(static_cast<std::uint8_t>(k / kPiecesPerBank),
                   static_cast<std::uint16_t>((k % kPiecesPerBank) * kVendorAnswerLength)) ||
        !Delivered(kVendorAnswerLength)) {
      flash.clear();
      return 0;
    }
    flash.insert(flash.end(), inBuffer.begin(), inBuffer.begin() + kVendorAnswerLength);
    if (progress && (k + 1) % kPiecesPerBank == 0) {
      progress(static_cast<int>(std::uint64_t(k + 1) * 100 / pieces));
    }
  }
  return 1;
}

}  // namespace zelkor::atapi
