/*
 * Builds the direct pass-through request from a transport-independent command, and after the
 * control call reads the outcome from the same request block, which the system has filled in by
 * then. The static checks hold the hand-written layout to the system's structure field by field,
 * so a mismatch stops the build rather than garbling a request.
 */
#include "platform/windows/windows_pass_through.h"

#include <windows.h>

// After windows.h, which they build on.
#include <ntddscsi.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>

namespace zelkor::platform {

// Our layout is the system's.
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == kPassThroughLength);
// These checks hold on every build, while the header's numeric checks cover only 32-bit processes.
static_assert(offsetof(PassThroughRequest, scsiStatus) ==
              offsetof(SCSI_PASS_THROUGH_DIRECT, ScsiStatus));
static_assert(offsetof(PassThroughRequest, pathId) == offsetof(SCSI_PASS_THROUGH_DIRECT, PathId));
static_assert(offsetof(PassThroughRequest, targetId) ==
              offsetof(SCSI_PASS_THROUGH_DIRECT, TargetId));
static_assert(offsetof(PassThroughRequest, lun) == offsetof(SCSI_PASS_THROUGH_DIRECT, Lun));
static_assert(offsetof(PassThroughRequest, cdbLength) ==
              offsetof(SCSI_PASS_THROUGH_DIRECT, CdbLength));
static_assert(offsetof(PassThroughRequest, senseInfoLength) ==
              offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoLength));
static_assert(offsetof(PassThroughRequest, dataIn) == offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn));
static_assert(offsetof(PassThroughRequest, dataTransferLength) ==
              offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength));
static_assert(offsetof(PassThroughRequest, timeOutValue) ==
              offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue));
static_assert(offsetof(PassThroughRequest, dataBuffer) ==
              offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer));
static_assert(offsetof(PassThroughRequest, senseInfoOffset) ==
              offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset));
static_assert(offsetof(PassThroughRequest, cdb) == offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb));
// The CDB field must match in size too, since the command's CDB length is clamped to it below.
static_assert(sizeof(PassThroughRequest{}.cdb) == sizeof(SCSI_PASS_THROUGH_DIRECT{}.Cdb));
static_assert(SCSI_IOCTL_DATA_OUT == kPassThroughDataOut);
static_assert(SCSI_IOCTL_DATA_IN == kPassThroughDataIn);
static_assert(SCSI_IOCTL_DATA_UNSPECIFIED == kPassThroughNoData);

PassThroughRequest MakePassThroughRequest(const ScsiCommand& command, const ScsiAddress& address,
                                          void* buffer) {
  PassThroughRequest request;
  request.length = kPassThroughLength;
  request.pathId = address.pathId;
  request.targetId = address.targetId;
  request.lun = address.lun;
  // A longer CDB is cut: a cdbLength of 20 sends the first 16 bytes with a length of 16.
  request.cdbLength = std::min<std::uint8_t>(command.cdbLength, sizeof request.cdb);
  std::memcpy(request.cdb, command.cdb.data(), request.cdbLength);
  // The whole sense buffer is offered; its offset counts from the block's start, which is why
  // sense lives in the same struct as the request.
  request.senseInfoLength = sizeof request.sense;
  request.senseInfoOffset = offsetof(PassThroughRequest, sense);
  // No time-out asked for: the longest the system allows.
  request.timeOutValue = command.timeoutSeconds == 0
                             ? kPassThroughMaxTimeout
                             : std::min(command.timeoutSeconds, kPassThroughMaxTimeout);
  // An empty buffer counts as no data even with direction In, and then dataTransferLength and
  // dataBuffer keep their zero defaults.
  const bool data = !command.data.empty() && command.direction != DataDirection::None;
  if (!data) {
    request.dataIn = kPassThroughNoData;
    return request;
  }
  request.dataIn =
      command.direction == DataDirection::Out ? kPassThroughDataOut : kPassThroughDataIn;
  request.dataTransferLength = static_cast<std::uint32_t>(command.data.size());
  // The buffer is the caller's or an aligned copy of it; only its address is recorded here.
  request.dataBuffer = buffer;
  return request;
}

ScsiOutcome PassThroughOutcome(const PassThroughRequest& request, bool callOk,
                               std::uint32_t error) {
  ScsiOutcome outcome;
  if (!callOk) {
    // The request never reached the device, or the port driver gave it up (time-out, bus
    // reset): no device status to judge.
    outcome.osError = static_cast<int>(error);
    return outcome;
  }
  // A successful call means only that the transport worked; the device may still report a check
  // condition in scsiStatus.
  outcome.transportOk = true;
  outcome.scsiStatus = request.scsiStatus;
  // The port driver sets the sense length to what the device returned; it never exceeds the
  // buffer, but a driver that leaves the request's value is tolerated: unused bytes stay 0.
  const std::size_t senseBytes =
      std::min<std::size_t>(request.senseInfoLength, sizeof request.sense);
  outcome.setSense({request.sense, senseBytes});
  // The system rewrites dataTransferLength with the bytes actually moved, so 2048 asked and 512
  // moved gives 512.
  outcome.transferred = request.dataIn == kPassThroughNoData ? 0 : request.dataTransferLength;
  return outcome;
}

}  // namespace zelkor::platform
