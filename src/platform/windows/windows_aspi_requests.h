#pragma once
// The request blocks of ASPI for Win32, laid out as the ASPI documentation gives them for 32-bit
// callers: byte-packed, each starting with the command code, the status and the host adapter.
#include <cstddef>
#include <cstdint>

namespace zelkor::platform::aspi {

// Command codes.
inline constexpr std::uint8_t kHostAdapterInquiry = 0x00;
inline constexpr std::uint8_t kGetDeviceType = 0x01;
inline constexpr std::uint8_t kExecuteScsiCommand = 0x02;
inline constexpr std::uint8_t kAbortRequest = 0x03;

// Request flags of the execute request.
inline constexpr std::uint8_t kFlagDataIn = 0x08;
inline constexpr std::uint8_t kFlagDataOut = 0x10;
inline constexpr std::uint8_t kFlagEventNotify = 0x40;

// The sense bytes the execute request asks for; its sense area has two more.
inline constexpr std::uint8_t kSenseLength = 14;

#pragma pack(push, 1)

struct HostAdapterInquiry {
  std::uint8_t command = kHostAdapterInquiry;
  std::uint8_t status = 0;
  std::uint8_t adapter = 0;
  std::uint8_t flags = 0;
  std::uint32_t reserved = 0;
  std::uint8_t adapterCount = 0;
  std::uint8_t adapterScsiId = 0;
  char managerId[16] = {};
  char adapterId[16] = {};
  std::uint8_t adapterUnique[16] = {};
  std::uint16_t reserved1 = 0;
};

struct GetDeviceType {
  std::uint8_t command = kGetDeviceType;
  std::uint8_t status = 0;
  std::uint8_t adapter = 0;
  std::uint8_t flags = 0;
  std::uint32_t reserved = 0;
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  std::uint8_t deviceType = 0;
  std::uint8_t reserved1 = 0;
};

struct ExecuteScsiCommand {
  std::uint8_t command = kExecuteScsiCommand;
  volatile std::uint8_t status = 0;  // written by the manager while the caller waits
  std::uint8_t adapter = 0;
  std::uint8_t flags = 0;
  std::uint32_t reserved = 0;
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  std::uint16_t reserved1 = 0;
  std::uint32_t bufferLength = 0;
  std::uint32_t bufferPointer = 0;  // a 32-bit address
  std::uint8_t senseLength = kSenseLength;
  std::uint8_t cdbLength = 0;
  std::uint8_t adapterStatus = 0;
  std::uint8_t targetStatus = 0;    // the SCSI status
  std::uint32_t postProcedure = 0;  // the event handle with kFlagEventNotify
  std::uint8_t reserved2[20] = {};
  std::uint8_t cdb[16] = {};
  std::uint8_t senseArea[kSenseLength + 2] = {};
};

struct AbortRequest {
  std::uint8_t command = kAbortRequest;
  std::uint8_t status = 0;
  std::uint8_t adapter = 0;
  std::uint8_t flags = 0;
  std::uint32_t reserved = 0;
  std::uint32_t toAbort = 0;  // the address of the execute request
};

#pragma pack(pop)

static_assert(sizeof(HostAdapterInquiry) == 60);
static_assert(offsetof(HostAdapterInquiry, adapterCount) == 8);
static_assert(sizeof(GetDeviceType) == 12);
static_assert(offsetof(GetDeviceType, deviceType) == 10);
static_assert(sizeof(ExecuteScsiCommand) == 80);
static_assert(offsetof(ExecuteScsiCommand, bufferLength) == 12);
static_assert(offsetof(ExecuteScsiCommand, senseLength) == 20);
static_assert(offsetof(ExecuteScsiCommand, targetStatus) == 23);
static_assert(offsetof(ExecuteScsiCommand, postProcedure) == 24);
static_assert(offsetof(ExecuteScsiCommand, cdb) == 48);
static_assert(offsetof(ExecuteScsiCommand, senseArea) == 64);
static_assert(sizeof(AbortRequest) == 12);

}  // namespace zelkor::platform::aspi
