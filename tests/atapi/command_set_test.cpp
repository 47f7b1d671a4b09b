// Every command the program sends: CDB bytes, direction and length; the three-attempt
// commands; the checksum of the block download; the composite operations.
#include <gtest/gtest.h>

#include <functional>

#include "atapi/drive_protocol.h"
#include "tests/atapi/atapi_test_support.h"

namespace zelkor::atapi {
namespace {

using platform::DataDirection;
using testing::ScriptedDevice;
using testing::ScriptedDrives;

// One row of the command table: the call to make, the 12-byte block it must produce, and the
// direction and buffer length it must travel with. Shorter block initializers zero-fill the rest,
// so each row also checks that the unused tail bytes stay zero.
struct CommandCase {
  const char* name;
  std::function<std::uint8_t(AtapiDevice&)> send;
  std::array<std::uint8_t, 12> cdb;
  DataDirection direction;
  std::size_t length;
};

// Builds the block expected for the guarded image-load command: the opcode, a zero byte, the nine
// bytes of protocol::kImageLoadGuardWord in bytes 2 through 10, and protocol::kImageLoadGuardByte
// as the last byte.
Cdb Guarded(std::uint8_t opcode) {
  Cdb cdb{opcode, 0x00};
  for (std::size_t i = 0; i < 9; ++i) cdb[2 + i] = std::uint8_t(protocol::kImageLoadGuardWord[i]);
  cdb[11] = protocol::kImageLoadGuardByte;
  return cdb;
}

// Short name for the guard byte, so the LoadImageChunk row fits the table.
const std::uint8_t G = protocol::kImageLoadGuardByte;

// Each command must return 1, send exactly one block, and use the 108000 timeout. The zero-length
// WriteBuffer variants travel with no data direction, while those with data travel Out with
// exactly the requested number of bytes.
TEST(CommandSet, EachCommandSendsItsBlockDirectionAndLength) {
  // Multi-byte fields are expected most significant byte first. ReadBuffer(0x123456, 0x1000) puts
  // 12 34 56 in bytes 3 to 5 and 00 10 00 in bytes 6 to 8. WriteBuffer(0x80000, 2636, 0) gives 08
  // 00 00 and then 00 0A 4C, since 2636 is 0x0A4C. DownloadBlock asks for 4096 bytes but sends
  // 4098, with a length field of 0x1002, because two checksum bytes follow the data.
  const CommandCase cases[] = {
      {"TestUnitReady",
       [](AtapiDevice& d) { return d.TestUnitReady(); },
       {0x00},
       DataDirection::None,
       0},
      {"Inquiry identification",
       [](AtapiDevice& d) { return d.Inquiry(0, 0, 0, 96, 0); },
       {0x12, 0, 0, 0, 96, 0},
       DataDirection::In,
       96},
      {"Inquiry bits masked",
       [](AtapiDevice& d) { return d.Inquiry(3, 3, 0x83, 240, 0x40); },
       {0x12, 0x03, 0x83, 0, 240, 0x40},
       DataDirection::In,
       240},
      {"StartStopUnit",
       [](AtapiDevice& d) { return d.StartStopUnit(1, 0x13, 1, 1); },
       {0x1B, 0x01, 0, 0, 0x33},
       DataDirection::None,
       0},
      {"LoadTray",
       [](AtapiDevice& d) { return d.LoadTray(); },
       {0x1B, 0, 0, 0, 0x03},
       DataDirection::None,
       0},
      {"EjectTray",
       [](AtapiDevice& d) { return d.EjectTray(); },
       {0x1B, 0, 0, 0, 0x02},
       DataDirection::None,
       0},
      {"StopDisc", [](AtapiDevice& d) { return d.StopDisc(); }, {0x1B}, DataDirection::None, 0},
      {"GetEventStatus",
       [](AtapiDevice& d) { return d.GetEventStatus(1, 0x10, 8, 0x7); },
       {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0x00, 0x08, 0x07},
       DataDirection::In,
       8},
      {"ReadDiscInfo",
       [](AtapiDevice& d) { return d.ReadDiscInfo(256, 0); },
       {0x51, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0},
       DataDirection::In,
       256},
      {"CloseSession",
       [](AtapiDevice& d) { return d.CloseSession(1, 0x0A, 0x1234, 0x55); },
       {0x5B, 0x01, 0x02, 0, 0x12, 0x34, 0, 0, 0, 0x55},
       DataDirection::None,
       0},
      {"ReadBuffer",
       [](AtapiDevice& d) { return d.ReadBuffer(0x123456, 0x1000); },
       {0x3C, 0x01, 0x01, 0x12, 0x34, 0x56, 0x00, 0x10, 0x00},
       DataDirection::In,
       4096},
      {"WriteBuffer data",
       [](AtapiDevice& d) { return d.WriteBuffer(0x80000, 2636, 0); },
       {0x3B, 0x05, 0x01, 0x08, 0x00, 0x00, 0x00, 0x0A, 0x4C, 0x00},
       DataDirection::Out,
       2636},
      {"WriteBuffer profile end",
       [](AtapiDevice& d) { return d.WriteBuffer(4096, 100, 0x7F); },
       {0x3B, 0x05, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 100, 0x7F},
       DataDirection::Out,
       100},
      {"WriteBuffer program",
       [](AtapiDevice& d) { return d.WriteBuffer(0, 0, 0x80); },
       {0x3B, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0x80},
       DataDirection::None,
       0},
      {"WriteBufferBank program bank 1",
       [](AtapiDevice& d) { return d.WriteBufferBank(0, 0, 1, 0xA0); },
       {0x3B, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0xA0, 0x01},
       DataDirection::None,
       0},
      {"WriteBufferBank without bank",
       [](AtapiDevice& d) { return d.WriteBufferBank(0x1000, 4096, 0xFF, 0); },
       {0x3B, 0x05, 0x01, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00},
       DataDirection::Out,
       4096},
      {"DownloadEnter",
       [](AtapiDevice& d) { return d.DownloadEnter(); },
       {0xF2, 0x01},
       DataDirection::None,
       0},
      {"DownloadBlock",
       [](AtapiDevice& d) { return d.DownloadBlock(0x1F000, 4096); },
       {0xF2, 0x03, 0x00, 0x01, 0xF0, 0x00, 0, 0, 0x10, 0x02},
       DataDirection::Out,
       4098},
      {"DownloadProgram",
       [](AtapiDevice& d) { return d.DownloadProgram(131072); },
       {0xF2, 0x04, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0x00, 0, 0x01},
       DataDirection::None,
       0},
      {"ReadFlashIdBlock",
       [](AtapiDevice& d) { return d.ReadFlashIdBlock(); },
       {0xDF, 0x11},
       DataDirection::In,
       128},
      {"ReadFlashMap",
       [](AtapiDevice& d) { return d.ReadFlashMap(); },
       {0xDF, 0x11, 0x01},
       DataDirection::In,
       128},
      {"ReadFlash",
       [](AtapiDevice& d) { return d.ReadFlash(3, 0xFF80); },
       {0xDF, 0x83, 0, 0, 0xFF, 0, 0x03, 0xFF, 0x80},
       DataDirection::In,
       128},
      {"ReadExtRevision",
       [](AtapiDevice& d) { return d.ReadExtRevision(); },
       {0xF3, 0x0E, 0x02},
       DataDirection::In,
       16},
      {"ReadHandshakeTable",
       [](AtapiDevice& d) { return d.ReadHandshakeTable(1, 2); },
       {0xDF, 0x89, 0, 0, 0, 0, 0, 0x01, 0x02},
       DataDirection::In,
       128},
      {"ReadChallenge",
       [](AtapiDevice& d) { return d.ReadChallenge(); },
       {0xDF, 0x00, 0x0A},
       DataDirection::In,
       128},
      {"SendAnswer",
       [](AtapiDevice& d) { return d.SendAnswer(); },
       {0xDF, 0x00, 0x0A, 0x01},
       DataDirection::Out,
       128},
      {"UnlockImageLoad", [](AtapiDevice& d) { return d.UnlockImageLoad(); }, Guarded(0xF0),
       DataDirection::In, 32},
      {"LoadImageChunk",
       [](AtapiDevice& d) { return d.LoadImageChunk(0x11223344, 0x10); },
       {0xFA, 0x11, 0x22, 0x33, 0x44, 0x10, 0x01, 0x11, 0x22, 0x33, 0x44, G},
       DataDirection::Out,
       16384},
  };
  // Each case gets a fresh scripted device, so the recorded list holds only that case's command.
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice d;
    // With nothing queued the command succeeds, which the commands report as 1.
    EXPECT_EQ(c.send(*d.device), 1);
    // The ASSERT ends the case before front() could be read from an empty list.
    ASSERT_EQ(d.drives.sent.size(), 1u);
    const testing::SentCommand& sent = d.drives.sent.front();
    EXPECT_EQ(sent.cdb, c.cdb);
    EXPECT_EQ(sent.direction, c.direction);
    EXPECT_EQ(sent.data.size(), c.length);
    // Every command in the table, whatever its kind, uses the same 108000 timeout value.
    EXPECT_EQ(sent.timeout, 108000u);
  }
}

// With the wow64 flag set, a command that moves no data is sent as a 16-byte read rather than with
// no direction. The five sends cover a plain command, a buffer program, a banked program, a
// download entry and a stop.
TEST(CommandSet, CommandsWithoutDataTravelAsShortReadsOn64BitWindows) {
  const std::function<std::uint8_t(AtapiDevice&)> sends[] = {
      [](AtapiDevice& d) { return d.TestUnitReady(); },
      [](AtapiDevice& d) { return d.WriteBuffer(0, 0, 0x80); },
      [](AtapiDevice& d) { return d.WriteBufferBank(0, 0, 0, 0xA0); },
      [](AtapiDevice& d) { return d.DownloadEnter(); },
      [](AtapiDevice& d) { return d.StopDisc(); },
  };
  for (const auto& send : sends) {
    ScriptedDevice d(/*wow64=*/true);
    EXPECT_EQ(send(*d.device), 1);
    ASSERT_EQ(d.drives.sent.size(), 1u);
    EXPECT_EQ(d.drives.sent[0].direction, DataDirection::In);
    EXPECT_EQ(d.drives.sent[0].data.size(), 16u);
  }
  // A data block keeps its direction and length.
  ScriptedDevice d(/*wow64=*/true);
  // A 4096-byte WriteBuffer under the same flag keeps direction Out and its own length.
  d.device->WriteBuffer(0, 4096, 0);
  EXPECT_EQ(d.drives.sent[0].direction, DataDirection::Out);
  EXPECT_EQ(d.drives.sent[0].data.size(), 4096u);
}

// ReadBuffer, WriteBuffer and the bank-programming WriteBufferBank make up to three sends in all;
// ReadFlash and DownloadBlock send once whatever the outcome.
TEST(CommandSet, BufferTransfersTryThreeTimesOthersOnce) {
  // failures is how many error answers are queued ahead of the call, result is the expected
  // return, and sends is the number of blocks the drive must see.
  struct Case {
    const char* name;
    std::function<std::uint8_t(AtapiDevice&)> send;
    int failures;
    std::uint8_t result;
    std::size_t sends;
  };
  // ReadBuffer with five queued failures sends three times and returns 0, leaving two failures
  // unused. WriteBuffer with two failures succeeds on its third send and returns 1.
  const Case cases[] = {
      {"ReadBuffer gives up", [](AtapiDevice& d) { return d.ReadBuffer(0, 16); }, 5, 0, 3},
      {"WriteBuffer succeeds third time", [](AtapiDevice& d) { return d.WriteBuffer(0, 16, 0); }, 2,
       1, 3},
      {"program succeeds second time",
       [](AtapiDevice& d) { return d.WriteBufferBank(0, 0, 1, 0x80); }, 1, 1, 2},
      {"ReadFlash once", [](AtapiDevice& d) { return d.ReadFlash(0, 0); }, 5, 0, 1},
      {"DownloadBlock once", [](AtapiDevice& d) { return d.DownloadBlock(0, 16); }, 5, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice d;
    // Each queued sense answer is used by one send, in order; once the queue is empty the drive
    // answers good.
    for (int i = 0; i < c.failures; ++i) d.drives.queue(ScriptedDrives::Sense(0x04, 0x44));
    EXPECT_EQ(c.send(*d.device), c.result);
    EXPECT_EQ(d.drives.sent.size(), c.sends);
    // Retries are sent unchanged.
    for (const auto& sent : d.drives.sent) EXPECT_EQ(sent.cdb, d.drives.sent[0].cdb);
  }
}

TEST(CommandSet, DownloadBlockAppendsItsByteSumLowByteFirst) {
  ScriptedDevice d;
  auto out = d.device->OutBuffer();
  std::uint32_t sum = 0;
  // Each byte is i*7+3 truncated to 8 bits (3, 10, 17, ...), so the sum reaches both checksum
  // bytes. 4096 bytes of at most 255 each stay far inside 32 bits.
  for (std::size_t i = 0; i < 4096; ++i) {
    out[i] = std::uint8_t(i * 7 + 3);
    sum += out[i];
  }
  ASSERT_EQ(d.device->DownloadBlock(0, 4096), 1);
  const auto& data = d.drives.sent.at(0).data;
  ASSERT_EQ(data.size(), 4098u);
  // The two bytes after the data are the low 16 bits of the byte sum, low byte first; higher bits
  // of the sum are dropped.
  EXPECT_EQ(data[4096], sum & 0xFF);
  EXPECT_EQ(data[4097], (sum >> 8) & 0xFF);
  // The data part must be the pattern written through OutBuffer, unchanged.
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 4096, out.begin()));
}

TEST(CommandSet, WaitReadyRunsOutOnADriveThatStaysBecomingReady) {
  ScriptedDevice d;
  // Every clock reading advances simulated time by 100 ms, so the wait ends without real sleeping.
  d.clock.setStepPerReading(std::chrono::milliseconds(100));
  // Every command answers with sense 0x02/0x04, the state the test name calls becoming ready.
  d.drives.fallback = ScriptedDrives::Sense(0x02, 0x04);
  const auto start = d.clock.now();
  // WaitReady returns 0 only once at least the 60 seconds have passed on the clock, and the last
  // sense is still the one the drive kept giving.
  EXPECT_EQ(d.device->WaitReady(60), 0);
  EXPECT_GE(d.clock.now() - start, std::chrono::seconds(60));
  EXPECT_TRUE(d.device->LastSenseIs(0x02, 0x04));
}

TEST(CommandSet, WaitReadyReturnsAtOnceOnNoMediumAndEndsWithoutACounter) {
  ScriptedDevice d;
  // Sense 0x02/0x3A ends the wait at once with a result of 1, and IsNoMedium then reports that
  // same sense.
  d.drives.fallback = ScriptedDrives::Sense(0x02, 0x3A);
  EXPECT_EQ(d.device->WaitReady(60), 1);
  EXPECT_EQ(d.drives.sent.size(), 2u);  // the loop's test and the closing one
  EXPECT_EQ(d.device->IsNoMedium(), 1);

  // Without a performance counter the stopwatch reads 0; the limit still holds.
  ScriptedDevice plain(/*wow64=*/false, /*counter=*/false);
  // The second device has no performance counter, yet the 100 ms steps still carry the five-second
  // limit to its end, so the call returns 0 instead of looping on.
  plain.clock.setStepPerReading(std::chrono::milliseconds(100));
  plain.drives.fallback = ScriptedDrives::Sense(0x06, 0x29);
  EXPECT_EQ(plain.device->WaitReady(5), 0);
}

TEST(CommandSet, ClearUnitAttentionStopsAtReadinessOrAnotherError) {
  ScriptedDevice d;
  // Two unit-attention answers (0x06 with two different codes) are followed by 0x02/0x3A, which is
  // not a unit attention, so the loop stops after its third command.
  d.drives.queue(ScriptedDrives::Sense(0x06, 0x29));
  d.drives.queue(ScriptedDrives::Sense(0x06, 0x28));
  d.drives.queue(ScriptedDrives::Sense(0x02, 0x3A));
  d.device->ClearUnitAttention();
  EXPECT_EQ(d.drives.sent.size(), 3u);

  // A drive that reports unit attention forever does not hold the program forever.
  ScriptedDevice stuck;
  // With unit attention on every answer, the loop must still end by itself; the test only requires
  // fewer than 100 commands.
  stuck.drives.fallback = ScriptedDrives::Sense(0x06, 0x29);
  stuck.device->ClearUnitAttention();
  EXPECT_LT(stuck.drives.sent.size(), 100u);
}

TEST(CommandSet, TrayAndDiscStatusReadTheirBits) {
  ScriptedDevice d;
  // The fallback answers every command good with a zeroed buffer, then sets the one byte each
  // status reader looks at.
  d.drives.fallback = [](const platform::ScsiCommand& command) {
    auto outcome = ScriptedDrives::Good(command);
    std::fill(command.data.begin(), command.data.end(), std::uint8_t{0});
    if (command.cdb[0] == 0x4A) command.data[5] = 0x01;  // tray open
    if (command.cdb[0] == 0x51) command.data[7] = 0xFE;  // format in progress (low bits 10)
    return outcome;
  };
  // IsTrayOpen reads byte 5 of the GetEventStatus answer, here 0x01.
  EXPECT_EQ(d.device->IsTrayOpen(), 1);
  // ReadDiscStatus takes the low two bits of byte 7 of the disc-information answer: 0xFE ends in
  // binary 10, giving 2.
  EXPECT_EQ(d.device->ReadDiscStatus(), 2);
  // When the drive reports no medium instead, IsTrayOpen gives 0 and ReadDiscStatus gives 4, a
  // value outside the two-bit range.
  d.drives.fallback = ScriptedDrives::Sense(0x02, 0x3A);
  EXPECT_EQ(d.device->IsTrayOpen(), 0);
  EXPECT_EQ(d.device->ReadDiscStatus(), 4);
}

}  // namespace
}  // namespace zelkor::atapi
