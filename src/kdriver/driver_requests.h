#pragma once
// The device-control requests of the controller maker's kernel driver, as one table: each
// request's code for the NT driver and for the 9x driver, the sizes of its input and output
// records, and where its answer says whether it worked. Every record is a fixed layout of
// little-endian 32-bit fields unless a byte offset is named; the helpers below build and read
// them, so that no request needs a function of its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zelkor::kdriver {

enum class Request : std::uint8_t {
  PortRead,
  PortWrite,
  PciRead,
  PciWrite,
  StopCdrom,
  SelectDrive,
  ReadFlashByte,
  WritePage,
  ReadId,
  Erase,
  Reset,
  Prepare,
  Identify,
  SetTransferMode,
  WriteBytes,
  PollStatus,
  ReadBlock,
};
inline constexpr std::size_t kRequestCount = 17;

// How a request tells success.
enum class Success : std::uint8_t {
  Accepted,         // the driver took it; the output carries data, not a verdict
  FirstOutputByte,  // the first output byte is non-zero
  Byte12,           // byte 12 of the record, answered in place, is non-zero
  Byte512,          // byte 512 of the record, answered in place, is non-zero
};

// The family has no such request.
inline constexpr std::uint32_t kNoCode = 0;

struct RequestInfo {
  Request request;
  std::string_view name;
  std::uint32_t ntCode;
  std::uint32_t vxdCode;
  std::uint16_t inSize;
  std::uint16_t outSize;
  // The answer comes back in a copy of the input record (outSize == inSize).
  bool inPlace;
  Success success;
};

// Record sizes.
inline constexpr std::size_t kWordsRecordSize = 16;   // four 32-bit words
inline constexpr std::size_t kPairRecordSize = 8;     // two 32-bit words
inline constexpr std::size_t kBlockRecordSize = 140;  // address, 128 data bytes, host pointer
inline constexpr std::size_t kBlockDataOffset = 8;
inline constexpr std::size_t kBlockDataSize = 128;
inline constexpr std::size_t kHostPointerOffset = 136;
inline constexpr std::size_t kStatusBlockSize = 520;
inline constexpr std::size_t kReadBlockSize = 256;
inline constexpr std::size_t kVerdictSize = 4;

// NT codes: device type 0x9500, buffered, any access, functions from 0x900 upward.
constexpr std::uint32_t NtCode(std::uint32_t function) {
  return (0x9500u << 16) | (function << 2);
}

inline constexpr std::array<RequestInfo, kRequestCount> kRequests{{
    {Request::PortRead, "IOCTL_MTK_PORT_READ", NtCode(0x900), kNoCode, 16, 4, false,
     Success::Accepted},
    {Request::PortWrite, "IOCTL_MTK_PORT_WRITE", NtCode(0x901), kNoCode, 16, 4, false,
     Success::Accepted},
    // The value read comes back in the record's second word.
    {Request::PciRead, "IOCTL_MTK_PCI_READ", kNoCode, 0x1000, 8, 8, true, Success::Accepted},
    {Request::PciWrite, "IOCTL_MTK_PCI_WRITE", kNoCode, 0x1001, 8, 0, false, Success::Accepted},
    {Request::StopCdrom, "IOCTL_MTK_STOP_CDROM", kNoCode, 0x1003, 0, 0, false, Success::Accepted},
    {Request::SelectDrive, "IOCTL_MTK_SELECT_DRIVE", NtCode(0x905), 0x1009, 16, 4, false,
     Success::FirstOutputByte},
    {Request::ReadFlashByte, "IOCTL_MTK_READ_FLASH_BYTE", NtCode(0x907), 0x100A, 16, 16, true,
     Success::Byte12},
    {Request::WritePage, "IOCTL_MTK_WRITE_PAGE", NtCode(0x909), 0x1006, 140, 4, false,
     Success::FirstOutputByte},
    {Request::ReadId, "IOCTL_MTK_READ_ID", NtCode(0x90A), 0x100B, 16, 16, true, Success::Byte12},
    {Request::Erase, "IOCTL_MTK_ERASE", NtCode(0x90B), 0x100C, 0, 4, false,
     Success::FirstOutputByte},
    {Request::Reset, "IOCTL_MTK_RESET", NtCode(0x90D), 0x100F, 0, 4, false,
     Success::FirstOutputByte},
    {Request::Prepare, "IOCTL_MTK_PREPARE", NtCode(0x90E), 0x100E, 0, 4, false,
     Success::FirstOutputByte},
    {Request::Identify, "IOCTL_MTK_IDENTIFY", NtCode(0x90F), 0x1010, 520, 520, true,
     Success::Byte512},
    {Request::SetTransferMode, "IOCTL_MTK_SET_TRANSFER_MODE", NtCode(0x910), 0x1011, 520, 4, false,
     Success::FirstOutputByte},
    {Request::WriteBytes, "IOCTL_MTK_WRITE_BYTES", NtCode(0x911), 0x1012, 140, 4, false,
     Success::FirstOutputByte},
    // The done flag and the device kind in the block are read by the caller.
    {Request::PollStatus, "IOCTL_MTK_POLL_STATUS", NtCode(0x912), 0x1013, 520, 520, true,
     Success::Accepted},
    // The 256 bytes arrive in the output span, which stands for the buffer the record's host
    // pointer names.
    {Request::ReadBlock, "IOCTL_MTK_READ_BLOCK", NtCode(0x917), 0x1018, 140, 256, false,
     Success::Accepted},
}};

constexpr const RequestInfo& InfoOf(Request request) {
  return kRequests[static_cast<std::size_t>(request)];
}
constexpr std::uint32_t CodeOf(Request request, bool nt) {
  return nt ? InfoOf(request).ntCode : InfoOf(request).vxdCode;
}

// Little-endian fields.
void PutWord(std::span<std::uint8_t> record, std::size_t offset, std::uint32_t value);
std::uint32_t WordAt(std::span<const std::uint8_t> record, std::size_t offset);

// A record of consecutive 32-bit words.
template <std::size_t N>
std::array<std::uint8_t, N * 4> WordsRecord(const std::array<std::uint32_t, N>& words) {
  std::array<std::uint8_t, N * 4> record{};
  for (std::size_t i = 0; i < N; ++i) PutWord(record, i * 4, words[i]);
  return record;
}

// The 140-byte block record: flash address, 128 data bytes (fewer are padded with zeros), and
// the host pointer.
std::array<std::uint8_t, kBlockRecordSize> BlockRecord(std::uint32_t address,
                                                       std::span<const std::uint8_t> data,
                                                       std::uint32_t hostPointer);

// Whether an answer reports success by the request's convention; `out` is the output record.
bool Succeeded(const RequestInfo& info, std::span<const std::uint8_t> out);

}  // namespace zelkor::kdriver
