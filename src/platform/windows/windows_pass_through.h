#pragma once
// The NT family's direct SCSI pass-through request (IOCTL_SCSI_PASS_THROUGH_DIRECT) with its
// sense area, in the layout a 32-bit process hands to the system, and the translation between it
// and one transport-independent command and outcome. The layout is written out here so that it
// can be checked without the system headers; windows_pass_through.cpp checks it against them.
#include <cstddef>
#include <cstdint>

#include "platform/scsi_pass_through.h"

namespace zelkor::platform {

// SCSI_PASS_THROUGH_DIRECT followed by a filler and the sense buffer, as the system expects the
// two in one block: the sense offset counts from the block's start.
struct PassThroughRequest {
  std::uint16_t length = 0;     // size of the pass-through part alone
  std::uint8_t scsiStatus = 0;  // returned
  std::uint8_t pathId = 0;
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
  std::uint8_t cdbLength = 0;
  std::uint8_t senseInfoLength = 0;      // asked for; returned: the sense bytes the device gave
  std::uint8_t dataIn = 0;               // 0 data out, 1 data in, 2 no data
  std::uint32_t dataTransferLength = 0;  // asked for; returned: the bytes moved
  std::uint32_t timeOutValue = 0;        // seconds
  void* dataBuffer = nullptr;
  std::uint32_t senseInfoOffset = 0;
  std::uint8_t cdb[16] = {};
  std::uint32_t filler = 0;  // keeps the sense buffer on a 4-byte boundary
  std::uint8_t sense[32] = {};
};

inline constexpr std::uint8_t kPassThroughDataOut = 0;
inline constexpr std::uint8_t kPassThroughDataIn = 1;
inline constexpr std::uint8_t kPassThroughNoData = 2;
// The longest time-out the system accepts for one command: 30 hours.
inline constexpr std::uint32_t kPassThroughMaxTimeout = 108000;

#if INTPTR_MAX == INT32_MAX
static_assert(offsetof(PassThroughRequest, dataTransferLength) == 12);
static_assert(offsetof(PassThroughRequest, dataBuffer) == 20);
static_assert(offsetof(PassThroughRequest, cdb) == 28);
static_assert(offsetof(PassThroughRequest, sense) == 48);
static_assert(sizeof(PassThroughRequest) == 80);
#endif

// The size of the pass-through part, the value of `length` (44 in a 32-bit process).
inline constexpr std::uint16_t kPassThroughLength =
    static_cast<std::uint16_t>(offsetof(PassThroughRequest, filler));

// The request for `command` to the drive at `address`, its data in `buffer` (which must hold
// the command's data and lie on the adapter's alignment; ignored for a command without data).
PassThroughRequest MakePassThroughRequest(const ScsiCommand& command, const ScsiAddress& address,
                                          void* buffer);

// The outcome of a request: `callOk` whether the control call succeeded, `error` the system's
// error number when it did not.
ScsiOutcome PassThroughOutcome(const PassThroughRequest& request, bool callOk, std::uint32_t error);

}  // namespace zelkor::platform
