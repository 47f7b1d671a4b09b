// The NT family's direct pass-through request: its layout as the system defines it for a 32-bit
// process, and how one command becomes a request and a request's answer an outcome.
#include "platform/windows/windows_pass_through.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

namespace zelkor::platform {
namespace {

// The offsets of SCSI_PASS_THROUGH_DIRECT in a 32-bit process, with the filler and the 32-byte
// sense buffer after it.
static_assert(offsetof(PassThroughRequest, length) == 0);
static_assert(offsetof(PassThroughRequest, scsiStatus) == 2);
static_assert(offsetof(PassThroughRequest, pathId) == 3);
static_assert(offsetof(PassThroughRequest, targetId) == 4);
static_assert(offsetof(PassThroughRequest, lun) == 5);
static_assert(offsetof(PassThroughRequest, cdbLength) == 6);
static_assert(offsetof(PassThroughRequest, senseInfoLength) == 7);
static_assert(offsetof(PassThroughRequest, dataIn) == 8);
static_assert(offsetof(PassThroughRequest, dataTransferLength) == 12);
static_assert(offsetof(PassThroughRequest, timeOutValue) == 16);
static_assert(offsetof(PassThroughRequest, dataBuffer) == 20);
static_assert(offsetof(PassThroughRequest, senseInfoOffset) == 24);
static_assert(offsetof(PassThroughRequest, cdb) == 28);
static_assert(kPassThroughLength == 44);
static_assert(offsetof(PassThroughRequest, sense) == 48);
static_assert(sizeof(PassThroughRequest) == 80);

TEST(PassThroughRequest, CarriesTheCommandItsDataAndItsTimeOut) {
  std::array<std::uint8_t, 96> data{};
  std::uint8_t buffer[96];
  struct Case {
    const char* name;
    DataDirection direction;
    std::size_t length;
    std::uint32_t timeout;
    std::uint8_t dataIn;
    std::uint32_t transferLength;
    bool buffered;
    std::uint32_t timeOutValue;
  };
  for (const Case& c : {
           Case{"data in", DataDirection::In, 96, 30, 1, 96, true, 30},
           Case{"data out", DataDirection::Out, 16, 108000, 0, 16, true, 108000},
           Case{"no data", DataDirection::None, 0, 5, 2, 0, false, 5},
           Case{"no data despite a buffer", DataDirection::None, 96, 5, 2, 0, false, 5},
           Case{"data in of no bytes", DataDirection::In, 0, 5, 2, 0, false, 5},
           Case{"no time-out asked", DataDirection::None, 0, 0, 2, 0, false, 108000},
           Case{"beyond the system's longest", DataDirection::None, 0, 200000, 2, 0, false, 108000},
       }) {
    SCOPED_TRACE(c.name);
    ScsiCommand command;
    command.cdb = {0x12, 0, 0, 0, 96, 0, 0, 0, 0, 0, 0, 0xAB};
    command.direction = c.direction;
    command.data = std::span(data).first(c.length);
    command.timeoutSeconds = c.timeout;
    const PassThroughRequest request = MakePassThroughRequest(command, {1, 2, 3, 4}, buffer);
    EXPECT_EQ(request.length, 44);
    EXPECT_EQ(request.pathId, 2);
    EXPECT_EQ(request.targetId, 3);
    EXPECT_EQ(request.lun, 4);
    EXPECT_EQ(request.cdbLength, 12);
    EXPECT_EQ(request.cdb[0], 0x12);
    EXPECT_EQ(request.cdb[11], 0xAB);
    EXPECT_EQ(request.senseInfoLength, 32);
    EXPECT_EQ(request.senseInfoOffset, 48u);
    EXPECT_EQ(request.dataIn, c.dataIn);
    EXPECT_EQ(request.dataTransferLength, c.transferLength);
    EXPECT_EQ(request.dataBuffer, c.buffered ? static_cast<void*>(buffer) : nullptr);
    EXPECT_EQ(request.timeOutValue, c.timeOutValue);
  }
}

TEST(PassThroughOutcome, SeparatesTheCallFromTheDevicesAnswer) {
  PassThroughRequest request;
  request.dataIn = kPassThroughDataIn;
  request.dataTransferLength = 36;  // what the device moved, of 96 asked for
  // The call failed: nothing from the request counts.
  request.scsiStatus = kStatusCheckCondition;
  ScsiOutcome failed = PassThroughOutcome(request, false, 121);
  EXPECT_FALSE(failed.transportOk);
  EXPECT_EQ(failed.osError, 121);
  EXPECT_EQ(failed.transferred, 0u);

  // The device refused: status and fixed-format sense, cut to the length the driver gave.
  const std::uint8_t sense[] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x01};
  std::copy(std::begin(sense), std::end(sense), request.sense);
  request.sense[20] = 0xEE;  // past the returned length
  request.senseInfoLength = sizeof sense;
  const ScsiOutcome refused = PassThroughOutcome(request, true, 0);
  EXPECT_TRUE(refused.transportOk);
  EXPECT_EQ(refused.scsiStatus, kStatusCheckCondition);
  EXPECT_EQ(refused.senseKey(), 0x05);
  EXPECT_EQ(refused.additionalSenseCode(), 0x24);
  EXPECT_EQ(refused.additionalSenseQualifier(), 0x01);
  EXPECT_EQ(refused.senseLength, sizeof sense);
  EXPECT_EQ(refused.sense[20], 0);

  // A good answer with a short transfer; a no-data command moves nothing.
  PassThroughRequest good;
  good.dataIn = kPassThroughDataIn;
  good.dataTransferLength = 36;
  const ScsiOutcome done = PassThroughOutcome(good, true, 0);
  EXPECT_TRUE(done.transportOk && done.statusGood());
  EXPECT_EQ(done.senseKey(), 0);
  EXPECT_EQ(done.transferred, 36u);
  good.dataIn = kPassThroughNoData;
  good.dataTransferLength = 0;
  EXPECT_EQ(PassThroughOutcome(good, true, 0).transferred, 0u);
}

}  // namespace
}  // namespace zelkor::platform
