// The kernel-driver engine's flash sequence: the drive is taken from the system, the SiS
// chipset timing adjusted, the drive selected and its DMA mode noted, the image written block
// by block with read-back, and everything restored in reverse order, whatever the write's
// outcome.
#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kdriver/kernel_flash_chips.h"
#include "kdriver/mtk_driver.h"
#include "portio/dev_mgr.h"

namespace zelkor::kdriver {

namespace {

// Retry policies: attempts and the pause between two of them, in milliseconds.
struct Policy {
  int attempts;
  double pauseMs;
};
constexpr Policy kSelectPolicy{1001, 50};
constexpr Policy kIdentifyPolicy{129, 50};
constexpr Policy kResetPolicy{17, 50};
constexpr Policy kTransferModePolicy{10001, 500};
constexpr Policy kPreparePolicy{17, 50};
constexpr Policy kReadIdPolicy{1001, 50};
constexpr Policy kReadBlockPolicy{1001, 500};
constexpr Policy kErasePolicy{1001, 100};
constexpr Policy kWritePolicy{1001, 500};
constexpr Policy kReadBytePolicy{1001, 50};
constexpr int kBlockAttempts = 6;

constexpr double kAfterTimingMs = 1000;
constexpr double kAfterResetMs = 3000;
constexpr double kAfterTransferModeMs = 1000;

// SiS: the vendor of the host bridge, the IDE function's vendor and device, where to look for
// it (function 1 of each device of bus 0), and its two timing registers.
constexpr std::uint32_t kHostBridgeAddress = 0x80000000;
constexpr std::uint16_t kSisVendor = 0x1039;
constexpr std::uint32_t kSisIdeId = 0x55131039;
constexpr std::uint32_t kFirstFunction1 = 0x80000100;
constexpr std::uint32_t kLastFunction1 = 0x8000F900;
constexpr std::uint32_t kFunctionStep = 0x800;
constexpr std::uint32_t kPrimaryTiming = 0x40;
constexpr std::uint32_t kSecondaryTiming = 0x44;
constexpr std::uint32_t kFastTiming = 0x0503;

// IDENTIFY bytes: the high bytes of word 63 (multiword DMA selected) and word 88 (Ultra DMA
// selected); SET FEATURES subcommand "set transfer mode" and its mode bases.
constexpr std::size_t kMultiwordSelected = 127;
constexpr std::size_t kUltraSelected = 177;
constexpr std::uint8_t kSetTransferMode = 3;
constexpr std::uint8_t kMultiwordBase = 0x20;
constexpr std::uint8_t kUltraBase = 0x40;

// An erased flash cell; fills a last block the image does not complete.
constexpr std::uint8_t kErased = 0xFF;

std::uint8_t HighestBit(std::uint8_t value) {
  return std::uint8_t(std::bit_width(value) - 1);
}

}  // namespace

void MtkDriver::RunFlashSequence() {
  flashResult = kFlashDone;
  Say("Stop CDROM ...");
  (void)StopCdromDevices();
  Say("DetectSiSChip ...");
  DetectSis();
  Say("RecordPCIData ...");
  SaveSisTiming();
  Say("SetSiSTimming ...");
  SetSisTiming();
  WaitMilliseconds(kAfterTimingMs);
  Say("UpdateMessage ...");
  (void)Retry(kSelectPolicy.attempts, kSelectPolicy.pauseMs,
              [&] { return SelectSlot(selectedSlot_); });
  Say("GetDMAMode ...");
  ReadDmaMode();
  Say("WriteCmd ...");
  if (operationMode_ != kModeReadToFile) {
    flashResult = ProgramFlash();
  } else if (readTarget_ != nullptr) {
    flashResult = ReadChip([] { return true; },
                           [this](std::span<const std::uint8_t> block) {
                             readTarget_->insert(readTarget_->end(), block.begin(), block.end());
                             return true;
                           });
  } else {
    flashResult = ReadFlashToFile();
  }
  Say("RestorePCIData ...");
  RestoreSisTiming();
  Say("ResetDevice ...");
  ResetDevice();
  Say("SetDMAMode ...");
  RestoreDmaMode();
  EnumerateDrives();
  if (nt_) (void)RestartCdromDevices();
}

// ---- CD-ROM devices -------------------------------------------------------------------------

bool MtkDriver::StopCdromDevices() {
  if (!nt_) return SendVerdictOnly(Request::StopCdrom);
  platform::DeviceManager& devices = machine_->deviceManager();
  cdromDevices_.clear();
  if (!devices.available()) return false;
  const auto found = devices.cdromDevices();
  if (!found) return false;
  constexpr std::size_t kKeptEntries = 8;
  for (const std::string& device : *found) {
    if (cdromDevices_.size() == kKeptEntries) break;
    cdromDevices_.push_back(device);
  }
  bool all = true;
  for (const std::string& device : cdromDevices_) {
    if (!devices.removeDevice(device)) all = false;
  }
  return all;
}

bool MtkDriver::RestartCdromDevices() {
  // A removed device comes back when the system detects again what its controller holds.
  portio::TDevMgr devMgr(machine_->deviceManager());
  return devMgr.RestoreControllers();
}

// ---- Chipset timing -------------------------------------------------------------------------

void MtkDriver::DetectSis() {
  sisFound_ = false;
  sisAddress_ = 0;
  const auto bridge = ReadPciConfig(kHostBridgeAddress);
  if (!bridge || (*bridge & 0xFFFF) != kSisVendor) return;
  for (std::uint32_t address = kFirstFunction1; address <= kLastFunction1;
       address += kFunctionStep) {
    if (ReadPciConfig(address) == kSisIdeId) {
      sisAddress_ = address;
      sisFound_ = true;
      return;
    }
  }
}

void MtkDriver::SaveSisTiming() {
  if (!sisFound_) return;
  savedTiming40_ = ReadPciConfig(sisAddress_ | kPrimaryTiming).value_or(0);
  savedTiming44_ = ReadPciConfig(sisAddress_ | kSecondaryTiming).value_or(0);
}

void MtkDriver::SetSisTiming() {
  if (!sisFound_) return;
  std::uint32_t reg = 0;
  std::uint32_t saved = 0;
  if (ioBase_ == kSlots[0].ioBase) {
    reg = kPrimaryTiming;
    saved = savedTiming40_;
  } else if (ioBase_ == kSlots[2].ioBase) {
    reg = kSecondaryTiming;
    saved = savedTiming44_;
  } else {
    return;
  }
  // The device's half of the register: the low half for the master, the high for the slave.
  const std::uint32_t value = select_ == kSlots[0].select
                                  ? (saved & 0xFFFF0000u) | kFastTiming
                                  : (saved & 0x0000FFFFu) | (kFastTiming << 16);
  (void)WritePciConfig(sisAddress_ | reg, value);
}

void MtkDriver::RestoreSisTiming() {
  if (!sisFound_) return;
  (void)WritePciConfig(sisAddress_ | kPrimaryTiming, savedTiming40_);
  (void)WritePciConfig(sisAddress_ | kSecondaryTiming, savedTiming44_);
}

// ---- Drive state ----------------------------------------------------------------------------

void MtkDriver::ReadDmaMode() {
  std::array<std::uint8_t, kStatusBlockSize> identify{};
  const bool read = Retry(kIdentifyPolicy.attempts, kIdentifyPolicy.pauseMs, [&] {
    const std::array<std::uint8_t, kStatusBlockSize> in{};
    return Send(Request::Identify, in, identify);
  });
  if (!read) return;
  multiwordDma_ = identify[kMultiwordSelected] != 0;
  multiwordMode_ = multiwordDma_ ? HighestBit(identify[kMultiwordSelected]) : 0;
  ultraDma_ = identify[kUltraSelected] != 0;
  ultraMode_ = ultraDma_ ? HighestBit(identify[kUltraSelected]) : 0;
}

void MtkDriver::ResetDevice() {
  (void)Retry(kResetPolicy.attempts, kResetPolicy.pauseMs,
              [&] { return SendVerdictOnly(Request::Reset); });
  WaitMilliseconds(kAfterResetMs);
}

void MtkDriver::RestoreDmaMode() {
  if (multiwordDma_ || ultraDma_) {
    // The multiword mode wins when the drive reported both.
    const std::uint8_t mode = multiwordDma_ ? std::uint8_t(kMultiwordBase + multiwordMode_)
                                            : std::uint8_t(kUltraBase + ultraMode_);
    std::array<std::uint8_t, kStatusBlockSize> in{};
    in[0] = kSetTransferMode;
    in[1] = mode;
    (void)Retry(kTransferModePolicy.attempts, kTransferModePolicy.pauseMs, [&] {
      std::array<std::uint8_t, kVerdictSize> verdict{};
      return Send(Request::SetTransferMode, in, verdict);
    });
  }
  WaitMilliseconds(kAfterTransferModeMs);
}

// ---- Flash chip -----------------------------------------------------------------------------

bool MtkDriver::IdentifyOnce(std::uint8_t retryFlag, std::uint8_t& manufacturer,
                             std::uint8_t& device) {
  return Retry(kReadIdPolicy.attempts, kReadIdPolicy.pauseMs, [&] {
    const auto in = WordsRecord<4>({0, 0, retryFlag, 0});
    std::array<std::uint8_t, kWordsRecordSize> out = in;
    if (!Send(Request::ReadId, in, out)) return false;
    manufacturer = out[0];
    device = out[4];
    return true;
  });
}

bool MtkDriver::IdentifyKernelFlashChip() {
  idRetry_ = 0;
  while (true) {
    std::uint8_t manufacturer = 0;
    std::uint8_t device = 0;
    if (!IdentifyOnce(idRetry_, manufacturer, device)) return false;
    const std::uint8_t row = FindKernelFlashChip(manufacturer, device);
    chipIndex_ = row != 0 ? row : kUnrecognisedChipRow;
    chipKind_ = KernelFlashChips()[chipIndex_ - 1].kind;
    if (row != 0) return true;
    if (idRetry_ != 0) return false;
    idRetry_ = 1;
  }
}

bool MtkDriver::ReadBlock(std::uint32_t address) {
  // A 32-bit driver writes through the pointer; the low half of the buffer's address is all
  // the record has room for.
  const auto hostPointer =
      std::uint32_t(reinterpret_cast<std::uintptr_t>(blockBuffer_.data()) & 0xFFFFFFFFu);
  const auto in = BlockRecord(address, {}, hostPointer);
  return Retry(kReadBlockPolicy.attempts, kReadBlockPolicy.pauseMs,
               [&] { return Send(Request::ReadBlock, in, blockBuffer_); });
}

std::optional<std::uint8_t> MtkDriver::ReadFlashByte(std::uint32_t address) {
  std::uint8_t value = 0;
  const bool read = Retry(kReadBytePolicy.attempts, kReadBytePolicy.pauseMs, [&] {
    const auto in = WordsRecord<4>({address, 0, 1, 0});
    std::array<std::uint8_t, kWordsRecordSize> out = in;
    if (!Send(Request::ReadFlashByte, in, out)) return false;
    value = out[4];
    return true;
  });
  if (!read) return std::nullopt;
  return value;
}

std::uint8_t MtkDriver::WriteBlockOnce(std::uint32_t address, std::span<const std::uint8_t> data) {
  Request request;
  if (chipKind_ == kPageWriteChip) {
    request = Request::WritePage;
  } else if (chipKind_ == kByteProgramChip) {
    request = Request::WriteBytes;
  } else {
    return kFlashWriteFailed;
  }
  const auto in = BlockRecord(address, data, 0);
  const bool written = Retry(kWritePolicy.attempts, kWritePolicy.pauseMs, [&] {
    std::array<std::uint8_t, kVerdictSize> verdict{};
    return Send(request, in, verdict);
  });
  if (!written) return kFlashWriteFailed;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto flashAddress = std::uint32_t(address + i);
    auto value = ReadFlashByte(flashAddress);
    if (!value) return kFlashVerifyFailed;
    if (*value == data[i]) continue;
    // One more reading before the byte counts as wrong.
    value = ReadFlashByte(flashAddress);
    if (!value || *value != data[i]) return kFlashVerifyFailed;
  }
  return kFlashDone;
}

std::uint8_t MtkDriver::ProgramFlash() {
  (void)Retry(kPreparePolicy.attempts, kPreparePolicy.pauseMs,
              [&] { return SendVerdictOnly(Request::Prepare); });
  if (!IdentifyKernelFlashChip()) return kFlashNoChip;
  const std::uint32_t chipSize = KernelFlashChips()[chipIndex_ - 1].size;
  // The 32 chunks are all of the image the engine may touch, and the chip holds no more than its
  // size: a larger image is refused before anything is erased.
  const std::uint64_t chunkSpace = std::uint64_t(kImageChunks) * kChunkSize;
  if (imageSize_ > std::min<std::uint64_t>(chunkSpace, chipSize)) return kFlashImageBeyondChip;
  const std::uint32_t limit = imageSize_;
  const bool haveImage = chunks_[0] != nullptr;

  if (preserveFlag_) {
    const std::uint64_t end = std::uint64_t(preserveStart_) + preserveLength_;
    if (chipSize < end) return kFlashPreserveBeyondChip;
    for (std::uint64_t block = preserveStart_; block < end; block += kReadBlockSize) {
      if (!ReadBlock(std::uint32_t(block))) return kFlashReadFailed;
      // Only bytes inside the image are kept: the rest would never be written anyway, and the
      // buffer may end with the image.
      for (std::size_t i = 0; i < kReadBlockSize; ++i) {
        const std::uint64_t offset = block + i;
        if (offset >= end || offset >= limit || !haveImage) break;
        chunks_[offset / kChunkSize][offset % kChunkSize] = blockBuffer_[i];
      }
    }
  }

  if (chipKind_ == kByteProgramChip && !Retry(kErasePolicy.attempts, kErasePolicy.pauseMs,
                                              [&] { return SendVerdictOnly(Request::Erase); })) {
    return kFlashEraseFailed;
  }

  chunkIndex_ = 0;
  chunkOffset_ = 0;
  if (progressCallback) progressCallback(0);
  Say("Updating ...");
  for (std::uint32_t address = 0; address < limit && haveImage;) {
    std::array<std::uint8_t, kBlockDataSize> block;
    block.fill(kErased);
    const std::size_t count = std::min<std::size_t>(kBlockDataSize, limit - address);
    std::memcpy(block.data(), chunks_[chunkIndex_] + chunkOffset_, count);
    std::uint8_t code = kFlashDone;
    for (int attempt = 0; attempt < kBlockAttempts; ++attempt) {
      code = WriteBlockOnce(address, block);
      if (code == kFlashDone) break;
    }
    if (code != kFlashDone) return code;
    address += kBlockDataSize;
    chunkOffset_ = std::uint16_t(chunkOffset_ + kBlockDataSize);
    if (chunkOffset_ == kChunkSize) {
      chunkOffset_ = 0;
      ++chunkIndex_;
    }
    if (progressCallback) {
      progressCallback(std::int32_t(std::uint64_t(std::min(address, limit)) * 100 / limit));
    }
  }
  return kFlashDone;
}

template <typename Start, typename Sink>
std::uint8_t MtkDriver::ReadChip(Start start, Sink sink) {
  (void)Retry(kPreparePolicy.attempts, kPreparePolicy.pauseMs,
              [&] { return SendVerdictOnly(Request::Prepare); });
  if (!IdentifyKernelFlashChip()) return kFlashNoChip;
  const std::uint32_t chipSize = KernelFlashChips()[chipIndex_ - 1].size;
  if (!start()) return kFlashReadFailed;
  if (progressCallback) progressCallback(0);
  for (std::uint32_t address = 0; address < chipSize; address += kReadBlockSize) {
    if (!ReadBlock(address) || !sink(std::span<const std::uint8_t>(blockBuffer_))) {
      return kFlashReadFailed;
    }
    const std::uint32_t done = address + kReadBlockSize;
    // Every 64 KB: a percentage per block would only repeat itself.
    if (progressCallback && (done % 0x10000 == 0 || done >= chipSize)) {
      progressCallback(std::int32_t(std::uint64_t(done) * 100 / chipSize));
    }
  }
  return kFlashDone;
}

std::uint8_t MtkDriver::ReadFlashToFile() {
  std::ofstream out;
  const auto create = [&] {
    out.open(machine_->store().hostPath(dumpFileName_), std::ios::binary | std::ios::trunc);
    // A file that cannot be created fails like a read: nothing of the flash reached it.
    return bool(out);
  };
  return ReadChip(create, [&](std::span<const std::uint8_t> block) {
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    return true;
  });
}

void MtkDriver::ReadWholeFlash(std::vector<std::uint8_t>& flash) {
  flash.clear();
  const std::uint8_t mode = operationMode_;
  operationMode_ = kModeReadToFile;
  readTarget_ = &flash;
  RunFlashSequence();
  readTarget_ = nullptr;
  operationMode_ = mode;
  if (flashResult != kFlashDone) flash.clear();
}

}  // namespace zelkor::kdriver
