// The simulated drive behaves as a drive on this controller does: its opcode policies, its
// readiness phases, tray and disc, the profile it must accept before programming, and the
// identity it reports from the firmware it runs.
#include "sim/drive/simulated_drive.h"

#include <gtest/gtest.h>

#include <random>

#include "atapi/drive_protocol.h"
#include "atapi/handshake.h"
#include "atapi/profile_store.h"
#include "tests/support/manual_clock.h"

namespace zelkor::sim {

// gtest calls this overload to print a Sense in failure messages, as key/asc/ascq in decimal,
// instead of as raw bytes.
void PrintTo(const Sense& s, std::ostream* out) {
  *out << int(s.key) << "/" << int(s.asc) << "/" << int(s.ascq);
}

namespace {

using platform::DataDirection;

// The outcome of one command together with the buffer sent to or filled by the drive, so a test
// can check both the sense and the returned bytes.
struct Answer {
  platform::ScsiOutcome outcome;
  std::vector<std::uint8_t> data;
  // Packs the outcome's three sense fields into a Sense, so it compares directly with the sense::
  // constants.
  Sense sense() const {
    return {outcome.senseKey(), outcome.additionalSenseCode(), outcome.additionalSenseQualifier()};
  }
  // Good needs all three: a completed transport, a good status and sense key 0. An outcome with
  // good status but a sense key set is not good.
  bool good() const {
    return outcome.transportOk && outcome.statusGood() && outcome.senseKey() == 0;
  }
};

// Each test builds its own drive with Make on a manual clock, so readiness delays pass only when a
// test advances the clock.
class DriveTest : public ::testing::Test {
 protected:
  // Replaces any earlier drive with a fresh one built from the config. Calling it again mid-test
  // starts over, as the tray test does with its locked copy.
  void Make(DriveConfig config = {}) {
    config.id = std::string(1, 'D');  // not a literal: GCC 12 sees a false overlap in that copy
    drive = std::make_unique<SimulatedDrive>(config, clock);
  }
  // Copies the CDB bytes into the start of the command's CDB and runs it synchronously on the
  // drive. The answer keeps the data buffer, so bytes returned by an In transfer are read from
  // answer.data.
  Answer Send(std::vector<std::uint8_t> cdb, DataDirection direction = DataDirection::None,
              std::vector<std::uint8_t> data = {}) {
    platform::ScsiCommand command;
    std::copy(cdb.begin(), cdb.end(), command.cdb.begin());
    command.direction = direction;
    Answer answer;
    answer.data = std::move(data);
    // Set from answer.data after the move, so the buffer the test later inspects is the one handed
    // to the drive.
    command.data = answer.data;
    command.timeoutSeconds = 120;
    answer.outcome = drive->execute(command);
    return answer;
  }
  // The buffer is pre-filled with 0xEE, so bytes the drive leaves unwritten stay recognisable.
  Answer Read(std::vector<std::uint8_t> cdb, std::size_t length) {
    return Send(std::move(cdb), DataDirection::In, std::vector<std::uint8_t>(length, 0xEE));
  }
  // TEST UNIT READY: opcode 0x00 alone, with no data.
  Answer Tur() { return Send({0x00}); }

  // Only advance() moves this clock, so timed phases such as becoming ready are deterministic.
  testing::ManualClock clock;
  std::unique_ptr<SimulatedDrive> drive;
};

// Opcodes this model does not know are refused as an invalid opcode, including 0xF0 and 0xFA,
// which the special model in the chunked-load test accepts. A known opcode with an unknown second
// byte is refused instead as an invalid CDB field.
TEST_F(DriveTest, UnknownOpcodesAndOtherModelsCommandsAreIllegalRequests) {
  DriveConfig config;
  // Without the power-on attention, the first command is judged on its own rather than answered
  // with a unit attention.
  config.powerOnAttention = false;
  Make(config);
  for (std::uint8_t opcode : {0x28, 0xF0, 0xFA, 0xE5}) {
    EXPECT_EQ(Send({opcode}).sense(), sense::kInvalidOpcode) << int(opcode);
  }
  EXPECT_EQ(Read({0xDF, 0x55}, 128).sense(), sense::kInvalidFieldInCdb);
}

TEST_F(DriveTest, PowerOnReportsUnitAttentionOnceThenBecomesReady) {
  DriveConfig config;
  // The drive reports becoming ready until 2 seconds have been advanced on the manual clock.
  config.readyAfterSeconds = 2;
  config.disc = DiscKind::Data;
  Make(config);
  // INQUIRY is served during the unit attention and leaves it pending.
  const Answer inquiry = Read({0x12, 0, 0, 0, 96, 0}, 96);
  EXPECT_TRUE(inquiry.good());
  EXPECT_EQ(inquiry.outcome.transferred, 96u);
  // The first TEST UNIT READY consumes the attention, and the second already sees the
  // becoming-ready phase.
  EXPECT_EQ(Tur().sense(), sense::kPowerOn);
  EXPECT_EQ(Tur().sense(), sense::kBecomingReady);
  // READ BUFFER (0x3C) is refused the same way while the drive is not ready, unlike INQUIRY.
  EXPECT_EQ(Read({0x3C, 1, 1, 0, 0, 0, 0, 0, 16}, 16).sense(), sense::kBecomingReady);
  // Exactly the configured 2 seconds are enough: after this, both TEST UNIT READY and READ DISC
  // INFORMATION succeed.
  clock.advance(std::chrono::seconds(2));
  EXPECT_TRUE(Tur().good());
  EXPECT_TRUE(Read({0x51, 0, 0, 0, 0, 0, 0, 0, 34}, 34).good());
}

TEST_F(DriveTest, TrayDiscAndBackgroundFormat) {
  DriveConfig config;
  config.powerOnAttention = false;
  config.disc = DiscKind::Formatting;
  // The drive reports this background format as 2, then 1, across the two opcode-0x5B commands
  // below.
  config.formatStopsAfter = 2;
  config.operatorTakesDisc = true;
  Make(config);
  // GET EVENT STATUS NOTIFICATION, polled, for the media class (0x10), 8 bytes. Byte 5 holds the
  // media status the test reads.
  auto media = [&] { return Read({0x4A, 1, 0, 0, 0x10, 0, 0, 0, 8}, 8).data[5]; };
  EXPECT_EQ(media(), 0x02);  // closed, disc present
  // READ DISC INFORMATION with allocation length 0x0100 = 256. The low two bits of byte 7 read 2
  // while the format runs.
  EXPECT_EQ(Read({0x51, 0, 0, 0, 0, 0, 0, 1, 0}, 256).data[7] & 3, 2);
  // Each opcode 0x5B succeeds and lowers the reported background format by one.
  EXPECT_TRUE(Send({0x5B}).good());
  EXPECT_EQ(drive->backgroundFormat(), 2);
  EXPECT_TRUE(Send({0x5B}).good());
  EXPECT_EQ(drive->backgroundFormat(), 1);

  EXPECT_TRUE(Send({0x1B, 0, 0, 0, 0x02}).good());  // eject: the operator takes the disc
  // After the eject the disc was taken, so the commands that follow see no medium.
  EXPECT_EQ(media(), 0x01);
  EXPECT_EQ(Tur().sense(), sense::kNoMediumTrayOpen);
  EXPECT_EQ(Read({0x51, 0, 0, 0, 0, 0, 0, 1, 0}, 256).sense(), sense::kNoMediumTrayOpen);
  EXPECT_TRUE(Send({0x1B, 0, 0, 0, 0x03}).good());  // load
  // Loading closes the tray but brings no disc back, so the sense changes only from tray open to
  // tray closed.
  EXPECT_EQ(Tur().sense(), sense::kNoMediumTrayClosed);

  // A copy of the same config with eject locked. Make builds a new drive, so the earlier tray
  // state is gone.
  DriveConfig locked = config;
  locked.ejectLocked = true;
  Make(locked);
  EXPECT_EQ(Send({0x1B, 0, 0, 0, 0x02}).sense(), sense::kRemovalPrevented);
  EXPECT_FALSE(drive->trayOpen());
}

// Builds an 11-byte CDB: opcode 0x3B, mode 0x05, buffer 0x01, a 24-bit big-endian offset in bytes
// 3-5 and a length in bytes 6-8, then the control byte 9 and the bank byte 10. For example, offset
// 0x80000 gives bytes 08 00 00.
std::vector<std::uint8_t> WriteBufferCdb(std::uint32_t offset, std::uint32_t length,
                                         std::uint8_t control, std::uint8_t bank = 0) {
  return {0x3B,
          0x05,
          0x01,
          std::uint8_t(offset >> 16),
          std::uint8_t(offset >> 8),
          std::uint8_t(offset),
          std::uint8_t(length >> 16),
          std::uint8_t(length >> 8),
          std::uint8_t(length),
          control,
          bank};
}

// The drive takes a 64 KiB image into its buffer at once, but refuses to program it (control 0x80)
// until a profile frame matching its own flash identity has been accepted with control 0x7F.
TEST_F(DriveTest, ProgrammingNeedsAProfileForTheDrivesOwnChip) {
  DriveConfig config;
  config.powerOnAttention = false;
  config.flashSize = 131072;
  config.flashId = {0xBF, 0xB6, 0x00, 0x01};  // record 3: its 6-byte record is not counted
  Make(config);
  std::vector<std::uint8_t> data(65536, 0xA5);
  EXPECT_TRUE(Send(WriteBufferCdb(0, 65536, 0), DataDirection::Out, data).good());
  // Nothing accepted yet: the drive refuses to program.
  EXPECT_EQ(Send(WriteBufferCdb(0, 0, 0x80)).sense(), sense::kSequenceError);

  // Record 3's routine is 1280 bytes at store offset 766; its frame is the 6-byte record and
  // the routine, 1280 bytes on the wire in all (the record is not counted).
  const auto store = atapi::ProfileStore();
  // A frame is the 4-byte identity, a big-endian 16-bit named length, then length - 6 routine
  // bytes copied from the store at offset. frame(id, 1280, 766, 1280) is 1280 bytes long: 0x05
  // 0x00 at bytes 4-5, then store bytes 766 to 2039.
  auto frame = [&](std::array<std::uint8_t, 4> id, std::uint16_t named, std::size_t offset,
                   std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::copy(id.begin(), id.end(), bytes.begin());
    bytes[4] = std::uint8_t(named >> 8);
    bytes[5] = std::uint8_t(named);
    std::copy_n(store.begin() + long(offset), length - 6, bytes.begin() + 6);
    return bytes;
  };
  // Each refused frame changes one thing from the accepted one: the identity, the named length,
  // the total length (1286, the record counted), or the routine's source offset (2046 = 766 +
  // 1280, or 768).
  struct Refused {
    const char* name;
    std::vector<std::uint8_t> frame;
  };
  const Refused refused[] = {
      {"another chip's identity", frame({0xBF, 0xD6, 0, 1}, 1280, 766, 1280)},
      {"another length named", frame({0xBF, 0xB6, 0, 1}, 1286, 766, 1280)},
      {"the record counted", frame({0xBF, 0xB6, 0, 1}, 1280, 766, 1286)},
      {"the routine of the next chip in the store", frame({0xBF, 0xB6, 0, 1}, 1280, 2046, 1280)},
      {"the routine two bytes off", frame({0xBF, 0xB6, 0, 1}, 1280, 768, 1280)},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    // Each frame is sent with control 0x7F and must be refused as a parameter field error, leaving
    // no profile accepted.
    EXPECT_EQ(
        Send(WriteBufferCdb(0, std::uint32_t(r.frame.size()), 0x7F), DataDirection::Out, r.frame)
            .sense(),
        sense::kInvalidFieldInParameters);
    EXPECT_FALSE(drive->acceptedProfile());
  }
  // Sent whole to the window of the oldest chips, even the right frame is refused.
  EXPECT_EQ(Send(WriteBufferCdb(0x80000, 1280, 0), DataDirection::Out,
                 frame({0xBF, 0xB6, 0, 1}, 1280, 766, 1280))
                .sense(),
            sense::kOutOfRange);
  // The exact frame sent at offset 0 is accepted and reported as profile 3, the record the
  // config's flash identity names.
  EXPECT_TRUE(Send(WriteBufferCdb(0, 1280, 0x7F), DataDirection::Out,
                   frame({0xBF, 0xB6, 0, 1}, 1280, 766, 1280))
                  .good());
  EXPECT_EQ(drive->acceptedProfile(), 3);

  // The image goes into the buffer again after the profile; bank 1 programs the upper half.
  EXPECT_TRUE(Send(WriteBufferCdb(0, 65536, 0), DataDirection::Out, data).good());
  // Control 0x80 with bank byte 1 programs the buffered image into the upper 64 KiB of the 128 KiB
  // flash. Bytes 65536 to 131071 become 0xA5, while the lower half does not all read 0xA5.
  EXPECT_TRUE(Send(WriteBufferCdb(0, 0, 0x80, 1)).good());
  const auto flash = drive->flash();
  EXPECT_TRUE(std::all_of(flash.begin() + 65536, flash.end(), [](auto b) { return b == 0xA5; }));
  EXPECT_FALSE(std::all_of(flash.begin(), flash.begin() + 65536, [](auto b) { return b == 0xA5; }));
  // The drive restarts: profile gone, unit attention pending.
  EXPECT_FALSE(drive->acceptedProfile());
  // This happens even though powerOnAttention was off in the config.
  EXPECT_EQ(Tur().sense(), sense::kPowerOn);
}

TEST_F(DriveTest, AfterAFlashTheDriveReportsTheRevisionOfItsNewFirmware) {
  DriveConfig config;
  config.powerOnAttention = false;
  config.flashIdSource = FlashIdSource::None;
  config.flashSize = 131072;
  config.revision = "0A20";  // download open without entering it
  // After the final command, the drive stays becoming ready for these 5 seconds.
  config.restartSeconds = 5;
  Make(config);
  EXPECT_EQ(drive->identity().revision, "0A20");
  // A 128 KiB image with its identity record at 0x9000; its revision ZA34 is what the drive must
  // report after flashing.
  FirmwareSpec spec;
  spec.size = 131072;
  spec.identity = {"DVDRW", "18X18X12X", "ZA34", ""};
  spec.recordOffset = 0x9000;
  const auto image = BuildFirmware(spec);
  // Sends the image as 32 blocks of 4096 bytes, each followed by the low 16 bits of its byte sum,
  // little-endian. Each block is then 4098 bytes, the 0x1002 in CDB bytes 8-9, and bytes 2-5 carry
  // the block's address big-endian.
  for (std::uint32_t k = 0; k < 32; ++k) {
    std::vector<std::uint8_t> block(image.begin() + k * 4096, image.begin() + (k + 1) * 4096);
    std::uint16_t sum = 0;
    for (auto b : block) sum = std::uint16_t(sum + b);
    block.push_back(std::uint8_t(sum));
    block.push_back(std::uint8_t(sum >> 8));
    if (k == 5) block[0] ^= 1;  // a damaged block is refused by its checksum
    const std::uint32_t address = k * 4096;
    const Answer answer =
        Send({0xF2, 0x03, std::uint8_t(address >> 24), std::uint8_t(address >> 16),
              std::uint8_t(address >> 8), std::uint8_t(address), 0, 0, 0x10, 0x02},
             DataDirection::Out, block);
    // Block 5 is refused, then resent intact to address 0x5000 = 5 * 4096, so every block reaches
    // the drive correctly once.
    if (k == 5) {
      EXPECT_EQ(answer.sense(), sense::kInvalidFieldInParameters);
      block[0] ^= 1;
      EXPECT_TRUE(
          Send({0xF2, 0x03, 0, 0, 0x50, 0x00, 0, 0, 0x10, 0x02}, DataDirection::Out, block).good());
    }
  }
  // The finishing command names the whole image in CDB bytes 6-9: 0x00020000 = 131072 bytes. After
  // it, the flash equals the image byte for byte.
  EXPECT_TRUE(Send({0xF2, 0x04, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0x00, 0, 0x01}).good());
  EXPECT_EQ(drive->flash(), image);
  // The identity is read again from the new firmware, and INQUIRY shows the same revision in bytes
  // 32-35.
  EXPECT_EQ(drive->identity().revision, "ZA34");
  const Answer inquiry = Read({0x12, 0, 0, 0, 96, 0}, 96);
  EXPECT_EQ(std::string(inquiry.data.begin() + 32, inquiry.data.begin() + 36), "ZA34");
  // The flash restarts the drive: first the power-on attention, then becoming ready until
  // restartSeconds pass, then the tray-closed no-medium sense.
  EXPECT_EQ(Tur().sense(), sense::kPowerOn);
  EXPECT_EQ(Tur().sense(), sense::kBecomingReady);
  clock.advance(std::chrono::seconds(5));
  EXPECT_EQ(Tur().sense(), sense::kNoMediumTrayClosed);
}

TEST_F(DriveTest, TheChunkedLoadEndsWhereTheImageSumIsReached) {
  // The special model is never told the image length: the image sum (its whole big-endian
  // words) tells it where the image ends inside the last chunk, whatever follows it there.
  DriveConfig config;
  config.powerOnAttention = false;
  config.specialModel = true;
  config.product = "DVD RW QM-T370C";
  config.revision = "QM01";
  constexpr std::uint8_t guard = atapi::protocol::kImageLoadGuardByte;
  // The unlock CDB is opcode 0xF0, a zero, the guard word's characters and the guard byte. It is
  // sent as a 32-byte read before each load.
  std::vector<std::uint8_t> unlock = {0xF0, 0};
  for (const char c : atapi::protocol::kImageLoadGuardWord) unlock.push_back(std::uint8_t(c));
  unlock.push_back(guard);
  // Twelve-byte chunk CDB: the sum big-endian in bytes 1-4 and again in bytes 7-10, the chunk's
  // position in byte 5, and the guard byte last. For a sum of 0x12345678, bytes 1-4 are 12 34 56
  // 78.
  auto chunkCdb = [](std::uint32_t sum, std::uint8_t position) {
    std::vector<std::uint8_t> cdb = {0xFA, 0, 0, 0, 0, position, 0x01, 0, 0, 0, 0, guard};
    for (int b = 0; b < 4; ++b) {
      cdb[std::size_t(1 + b)] = cdb[std::size_t(7 + b)] = std::uint8_t(sum >> (24 - 8 * b));
    }
    return cdb;
  };
  // Each size gets its own seed, so images of different sizes differ. Each carries a trailer text
  // and the revision QM02, which the drive must report after loading.
  auto imageOf = [](std::size_t size) {
    FirmwareSpec spec;
    spec.size = size;
    spec.identity = {"DVDRW", "DVD RW QM-T370C", "QM02", ""};
    spec.recordOffset = 0x1000;
    spec.seed = std::uint32_t(size);
    spec.trailer = "QM-T370C-V2.00-X";
    return BuildFirmware(spec);
  };
  // Adds every whole 4-byte big-endian word modulo 2^32 and ignores a tail of 1-3 bytes. For 10002
  // bytes it sums 2500 words and skips the last 2 bytes.
  auto sumOf = [](const std::vector<std::uint8_t>& image) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at + 4 <= image.size(); at += 4) {
      sum += (std::uint32_t(image[at]) << 24) | (std::uint32_t(image[at + 1]) << 16) |
             (std::uint32_t(image[at + 2]) << 8) | image[at + 3];
    }
    return sum;
  };
  // Sends the image in chunks, the rest of a short last chunk filled with stale bytes; the
  // senses of the chunks in order.
  auto load = [&](const std::vector<std::uint8_t>& image, std::uint32_t sum) {
    EXPECT_TRUE(Read(unlock, 32).good());
    // The chunk count rounds up: 300 KiB = 307200 bytes gives 19 chunks, the last holding 12288
    // image bytes and 4096 filler bytes of 0xC7.
    const std::size_t chunks = (image.size() + 16383) / 16384;
    std::vector<Sense> senses;
    for (std::size_t k = 0; k < chunks; ++k) {
      std::vector<std::uint8_t> chunk(16384, 0xC7);
      const std::size_t length = std::min<std::size_t>(16384, image.size() - k * 16384);
      std::copy_n(image.begin() + long(k * 16384), length, chunk.begin());
      // The first chunk is 0x00, the last 0x10, any other 0xFF. A single-chunk image is marked
      // 0x00 only, since k == 0 is tested first.
      const std::uint8_t position = k == 0 ? 0x00 : k + 1 == chunks ? 0x10 : 0xFF;
      senses.push_back(Send(chunkCdb(sum, position), DataDirection::Out, chunk).sense());
    }
    return senses;
  };

  // The sizes cover a partial last chunk, an exact multiple (20 chunks), one full chunk, and one
  // short chunk whose word sum ends 2 bytes before its length.
  for (const std::size_t size :
       {std::size_t(300 * 1024), std::size_t(320 * 1024), std::size_t(16384), std::size_t(10002)}) {
    SCOPED_TRACE(size);
    Make(config);
    const auto image = imageOf(size);
    for (const Sense& sense : load(image, sumOf(image))) EXPECT_TRUE(sense.good());
    const auto flash = drive->flash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    EXPECT_EQ(drive->identity().revision, "QM02");
    ASSERT_EQ(drive->programEvents().size(), 1u);
    // The programmed length is whole chunks, filler included: 300 KiB programs 19 * 16384 = 311296
    // bytes. Only the image bytes are compared with the flash.
    EXPECT_EQ(drive->programEvents()[0].length, (size + 16383) / 16384 * 16384);
  }

  // A wrong sum: the last chunk is refused, and a lone first chunk waits for more; either way
  // the flash keeps its firmware.
  for (const std::size_t size : {std::size_t(300 * 1024), std::size_t(16384)}) {
    SCOPED_TRACE(size);
    Make(config);
    const auto before = drive->flash();
    const auto image = imageOf(size);
    // A sum one too high is never reached. With 19 chunks the last one is refused, while a lone
    // 16384-byte chunk carries position 0x00 and gets no sense, still waiting.
    const auto senses = load(image, sumOf(image) + 1);
    EXPECT_EQ(senses.back(), size > 16384 ? sense::kInvalidFieldInParameters : sense::kNone);
    EXPECT_EQ(drive->flash(), before);
    EXPECT_TRUE(drive->programEvents().empty());
  }

  // Every chunk of one image announces the same sum.
  Make(config);
  const auto image = imageOf(64 * 1024);
  const std::uint32_t sum = sumOf(image);
  std::vector<std::uint8_t> chunk(image.begin(), image.begin() + 16384);
  EXPECT_TRUE(Read(unlock, 32).good());
  EXPECT_TRUE(Send(chunkCdb(sum, 0x00), DataDirection::Out, chunk).good());
  // The second chunk announces a sum that differs in one bit from the first chunk's. It is refused
  // as a CDB field error, not a parameter error.
  EXPECT_EQ(Send(chunkCdb(sum ^ 0x100, 0xFF), DataDirection::Out, chunk).sense(),
            sense::kInvalidFieldInCdb);
}

TEST_F(DriveTest, ExtendedInquiryCarriesTagIdentityAndLayout) {
  DriveConfig config;
  config.extendedInquiry = ExtendedInquiry::Alternate;
  config.banked = true;
  config.flashId = {0xEF, 0x14, 0x00, 0x0E};
  Make(config);
  // INQUIRY asks for 240 bytes with 0x40 in the last CDB byte, and the alternate extended answer
  // fills all 240.
  const Answer answer = Read({0x12, 0, 0, 0, 240, 0x40}, 240);
  ASSERT_EQ(answer.outcome.transferred, 240u);
  // The extended part starts at byte 96 with the tag EXTRAINQ. Bytes 106 and 109 hold the first
  // and last bytes of the configured flash identity, and the low nibble of byte 112 is 1 with
  // banked set.
  EXPECT_EQ(std::string(answer.data.begin() + 96, answer.data.begin() + 104), "EXTRAINQ");
  EXPECT_EQ(answer.data[105], 10);
  EXPECT_EQ(answer.data[106], 0xEF);
  EXPECT_EQ(answer.data[109], 0x0E);
  EXPECT_EQ(answer.data[112] & 0x0F, 1);
  // Without the extended answer the drive gives its standard 96 bytes.
  config.extendedInquiry = ExtendedInquiry::None;
  Make(config);
  // The same 240-byte request then transfers only the standard 96 bytes.
  EXPECT_EQ(Read({0x12, 0, 0, 0, 240, 0x40}, 240).outcome.transferred, 96u);
}

TEST_F(DriveTest, FaultsFailHangAndSilenceCommands) {
  DriveConfig config;
  config.powerOnAttention = false;
  // The first fault fails the first 2 TEST UNIT READY commands. The second makes the drive stop
  // answering after 4 commands of any kind.
  FaultConfig fail{FaultKind::FailCommand, "test_unit_ready", 2};
  FaultConfig stop;
  stop.kind = FaultKind::StopAnswering;
  stop.after = 4;
  config.faults = {fail, stop};
  Make(config);
  EXPECT_EQ(Tur().sense(), sense::kInjectedFailure);
  EXPECT_EQ(Tur().sense(), sense::kInjectedFailure);
  // The third TEST UNIT READY is past the fault and gets the drive's own no-medium sense.
  EXPECT_EQ(Tur().sense(), sense::kNoMediumTrayClosed);
  EXPECT_TRUE(Read({0x12, 0, 0, 0, 96, 0}, 96).good());
  // This is the fifth command. The four before it, failed ones included, used up the StopAnswering
  // count, so no transport completes from here on.
  const Answer gone = Tur();
  EXPECT_FALSE(gone.outcome.transportOk);
  EXPECT_FALSE(Read({0x12, 0, 0, 0, 96, 0}, 96).outcome.transportOk);
}

// Compares atapi::HandshakeAnswer, the host side given the table's first five words, with the
// drive's HandshakeResponder over 2000 seeded random rounds. Each host answer byte, XORed with its
// handshake mask, must equal the drive's expected byte.
TEST(Handshake, TheDriveAndTheHostFoldAlike) {
  // Two independent folds: the host's answer must be the one the firmware expects, whatever the
  // table (zeros included) and the challenge.
  std::mt19937 random(42);
  for (int round = 0; round < 2000; ++round) {
    std::array<std::uint16_t, 6> table{};
    // About a quarter of the words are forced to zero: when random() % 4 == 0, the word stays 0
    // and no second value is drawn.
    for (auto& w : table) w = random() % 4 == 0 ? 0 : std::uint16_t(random());
    const auto first = std::uint8_t(random());
    const auto second = std::uint8_t(random());
    const HandshakeResponder drive(table, 1);
    const std::uint16_t answer =
        atapi::HandshakeAnswer({table[0], table[1], table[2], table[3], table[4]}, first, second);
    const auto expected = drive.expectedAnswer(first, second);
    ASSERT_EQ(std::uint8_t((answer >> 8) ^ atapi::protocol::kHandshakeMasks[2]), expected[0]);
    ASSERT_EQ(std::uint8_t((answer & 0xFF) ^ atapi::protocol::kHandshakeMasks[3]), expected[1]);
  }
}

TEST_F(DriveTest, AWrongHandshakeAnswerIsRefused) {
  DriveConfig config;
  config.powerOnAttention = false;
  Make(config);
  // No challenge yet: nothing to answer.
  EXPECT_EQ(
      Send({0xDF, 0x00, 0x0A, 0x01}, DataDirection::Out, std::vector<std::uint8_t>(128)).sense(),
      sense::kSequenceError);
  // The challenge bytes sit at positions 32 and 33 of a 128-byte read, and the answer goes in
  // bytes 34 and 35 of a 128-byte write.
  const Answer challenge = Read({0xDF, 0x00, 0x0A}, 128);
  ASSERT_TRUE(challenge.good());
  HandshakeResponder same(config.handshakeTable, 1);
  auto expected = same.expectedAnswer(challenge.data[32], challenge.data[33]);
  std::vector<std::uint8_t> answer(128, 0);
  answer[34] = expected[0];
  // The second byte has its low bit flipped, so the answer is wrong by one bit.
  answer[35] = std::uint8_t(expected[1] ^ 1);
  EXPECT_EQ(Send({0xDF, 0x00, 0x0A, 0x01}, DataDirection::Out, answer).sense(),
            sense::kInvalidFieldInParameters);
  // Both refused sends, the early one and the wrong one, leave the rejected count at 2 and nothing
  // accepted.
  EXPECT_EQ(drive->handshakesRejected(), 2);
  EXPECT_EQ(drive->handshakesAccepted(), 0);
}

}  // namespace
}  // namespace zelkor::sim
