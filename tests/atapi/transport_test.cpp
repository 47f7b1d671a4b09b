// The single send operation: what counts as success, what the last-command record keeps, and
// that nothing the drive reports can make the device read or write outside its buffers.
#include <gtest/gtest.h>

#include "tests/atapi/atapi_test_support.h"

namespace zelkor::atapi {
namespace {

using platform::DataDirection;
using testing::ScriptedDevice;
using testing::ScriptedDrives;

TEST(Transport, ACommandThatOverrunsItsTimeOutFailsEvenWhenTheDriveAnswered) {
  ScriptedDevice d;
  d.device->SetTimeout(1);
  d.drives.fallback = [&d](const platform::ScsiCommand& command) {
    d.clock.advance(std::chrono::milliseconds(1500));
    return ScriptedDrives::Good(command);
  };
  EXPECT_EQ(d.device->TestUnitReady(), 0);
  EXPECT_EQ(d.device->Last().timedOut, 1);
  EXPECT_NEAR(d.device->Last().elapsedSeconds, 1.5, 0.01);
  EXPECT_EQ(d.drives.sent.at(0).timeout, 1u);

  d.device->SetTimeout(2);
  EXPECT_EQ(d.device->TestUnitReady(), 1);
  EXPECT_EQ(d.device->Last().timedOut, 0);
}

TEST(Transport, SuccessNeedsTheCallAGoodStatusAndNoSenseKey) {
  struct Case {
    const char* name;
    bool transportOk;
    std::uint8_t status;
    std::vector<std::uint8_t> sense;
    std::uint8_t result;
    std::uint8_t key, asc;
  };
  const Case cases[] = {
      {"good", true, 0x00, {}, 1, 0, 0},
      {"condition met", true, 0x04, {}, 1, 0, 0},
      {"check condition, fixed sense",
       true,
       0x02,
       {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0x01},
       0,
       2,
       0x3A},
      {"check condition, descriptor sense", true, 0x02, {0x72, 0x06, 0x29, 0x00}, 0, 6, 0x29},
      {"busy without sense", true, 0x08, {}, 0, 0, 0},
      {"transport failure", false, 0x00, {}, 0, 0, 0},
      {"recovered error",
       true,
       0x00,
       {0x70, 0, 0x01, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x17},
       0,
       1,
       0x17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice d;
    d.drives.fallback = [&c](const platform::ScsiCommand&) {
      platform::ScsiOutcome outcome;
      outcome.transportOk = c.transportOk;
      outcome.scsiStatus = c.status;
      outcome.setSense(c.sense);
      return outcome;
    };
    EXPECT_EQ(d.device->TestUnitReady(), c.result);
    EXPECT_EQ(d.device->LastSenseKeyIs(c.key), 1);
    EXPECT_EQ(d.device->LastSenseIs(c.key, c.asc), 1);
  }
}

TEST(Transport, BytesTheDriveDidNotSendReadAsZero) {
  ScriptedDevice d;
  auto in = d.device->InBuffer();
  std::fill(in.begin(), in.begin() + 256, std::uint8_t{0xEE});  // stale data of an earlier read
  d.drives.fallback = [](const platform::ScsiCommand& command) {
    auto outcome = ScriptedDrives::Good(command);
    outcome.transferred = 10;
    return outcome;
  };
  EXPECT_EQ(d.device->Inquiry(0, 0, 0, 96, 0), 1);  // short answers are no failure
  EXPECT_EQ(d.device->Last().transferred, 10u);
  EXPECT_EQ(in[9], 0x5A);
  for (std::size_t i = 10; i < 96; ++i) ASSERT_EQ(in[i], 0) << i;
  EXPECT_EQ(in[96], 0xEE);  // beyond the request nothing changes

  // A transport that claims more than was asked is held to the request.
  d.drives.fallback = [](const platform::ScsiCommand& command) {
    auto outcome = ScriptedDrives::Good(command);
    outcome.transferred = 1'000'000;
    return outcome;
  };
  d.device->ReadFlash(0, 0);
  EXPECT_EQ(d.device->Last().transferred, 128u);
}

TEST(Transport, NothingIsSentBeyondTheBuffersOrWithoutADrive) {
  ScriptedDevice d;
  EXPECT_EQ(d.device->SendCommand(Cdb{0x3C}, DataDirection::In, 65537), 0);
  EXPECT_EQ(d.device->SendCommand(Cdb{0x3B}, DataDirection::Out, 70000), 0);
  EXPECT_EQ(d.device->DownloadBlock(0, 65535), 0);  // its checksum would not fit
  EXPECT_TRUE(d.drives.sent.empty());
  EXPECT_EQ(d.device->SendCommand(Cdb{0x3C}, DataDirection::In, 65536), 1);

  // A stale "becoming ready" of the last command is not left behind by a refused one.
  d.drives.fallback = ScriptedDrives::Sense(0x02, 0x04);
  d.device->TestUnitReady();
  d.device->CloseDrive();
  EXPECT_EQ(d.device->TestUnitReady(), 0);
  EXPECT_EQ(d.device->LastSenseKeyIs(0), 1);
  EXPECT_EQ(d.device->WaitReady(0), 1);  // without a limit, and still it ends
}

TEST(Transport, BlockSizeStaysWithinTheBuffers) {
  ScriptedDevice d;
  EXPECT_EQ(d.device->BlockSize(), 4096);
  EXPECT_FALSE(d.device->SetBlockSize(0));
  EXPECT_FALSE(d.device->SetBlockSize(65537));
  EXPECT_TRUE(d.device->SetBlockSize(65536));
  EXPECT_EQ(d.device->BlockSize(), 65536);
}

}  // namespace
}  // namespace zelkor::atapi
