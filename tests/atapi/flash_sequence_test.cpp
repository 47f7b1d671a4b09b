// The flash sequences against simulated drives, each ending with the drive's flash compared
// with the plain image; the verification; injected faults before programming.
#include <gtest/gtest.h>

#include <functional>

#include "atapi/drive_protocol.h"
#include "sim/drive/firmware_builder.h"
#include "tests/atapi/atapi_test_support.h"

namespace zelkor::atapi {
namespace {

using sim::LoggedCommand;
using sim::ProgramEvent;

// Two 64 KB banks; each bank pass in the small-image tests loads 16 blocks of 4096 bytes.
constexpr std::size_t kSmall = 131072;
// 2 MiB, which is 512 blocks of 4096 bytes in the standard sequence.
constexpr std::size_t kStandard = 2 * 1024 * 1024;

// Different seeds give each test its own bytes. The revision written here is what RefreshIdentity
// reads back after a successful flash.
std::vector<std::uint8_t> Image(std::size_t size, const std::string& revision, std::uint32_t seed,
                                const std::string& trailer = "") {
  sim::FirmwareSpec spec;
  spec.size = size;
  spec.identity = {"DVDRW", "18X18X12X", revision, ""};
  spec.recordOffset = 0x4000;
  spec.seed = seed;
  spec.trailer = trailer;
  return sim::BuildFirmware(spec);
}

// A one-drive machine with the drive already selected. The command log is cleared afterwards, so
// the counts in the tests cover only the sequence under test and not enumeration or selection.
struct Rig {
  explicit Rig(sim::DriveConfig config) {
    if (config.root.empty()) config.root = "D:\\";
    config.id = config.root;
    machine = testing::MachineWith({config});
    device = std::make_unique<AtapiDevice>(DeviceServices::Of(*machine));
    EXPECT_EQ(device->SelectDrive(0), 1);
    drive().clearCommands();
  }
  sim::SimulatedDrive& drive() { return machine->drive(0); }
  // Logged commands whose CommandKind matches, kept in the order the drive received them.
  std::vector<LoggedCommand> sent(std::string_view kind) {
    std::vector<LoggedCommand> matching;
    for (const LoggedCommand& c : drive().commands()) {
      if (sim::CommandKind(c.cdb) == kind) matching.push_back(c);
    }
    return matching;
  }
  std::unique_ptr<sim::SimulatedMachine> machine;
  std::unique_ptr<AtapiDevice> device;
};

sim::DriveConfig SmallDrive(bool banked) {
  sim::DriveConfig config;
  config.flashSize = kSmall;
  config.banked = banked;
  config.flashId = banked ? std::array<std::uint8_t, 4>{0xBF, 0xD6, 0x00, 0x01}
                          : std::array<std::uint8_t, 4>{0x37, 0x0D, 0x00, 0x02};
  return config;
}

// The test of profile shapes below shows this flash identity taking profile record 72.
sim::DriveConfig StandardDrive() {
  sim::DriveConfig config;
  config.flashSize = kStandard;
  config.flashId = {0xEF, 0x14, 0x00, 0x0D};
  return config;
}

// The empty vendor and this product appear padded as eight spaces followed by a 16-character
// product field in vendorProduct.
sim::DriveConfig SpecialDrive() {
  sim::DriveConfig config = StandardDrive();
  config.specialModel = true;
  config.vendor = "";
  config.product = "DVD RW QM-T370C";
  return config;
}

// ---- The small-image sequence ----

TEST(SmallImage, BankedDriveTakesBothBanksInAscendingOrder) {
  // The transfer option changes only the control byte of each programming event: 0xA0 instead of
  // 0x80.
  for (const bool transferOption : {false, true}) {
    SCOPED_TRACE(transferOption);
    Rig rig(SmallDrive(true));
    const auto image = Image(kSmall, "ZA34", 7);
    ASSERT_EQ(rig.device->FlashSmallImage(image, transferOption), 1);
    EXPECT_EQ(rig.drive().flash(), image);
    const auto events = rig.drive().programEvents();
    ASSERT_EQ(events.size(), 2u);
    const std::uint8_t control = transferOption ? 0xA0 : 0x80;
    EXPECT_EQ(events[0].bank, 0);
    EXPECT_EQ(events[0].control, control);
    EXPECT_EQ(events[1].bank, 1);
    EXPECT_EQ(events[1].control, control);
    EXPECT_EQ(events[0].profileRecord, 2);
    // Each pass loads its 64 KB in 16 blocks, each read back.
    EXPECT_EQ(rig.sent("write_buffer").size(), 2u * (1 + 16));
    EXPECT_EQ(rig.sent("read_buffer").size(), 2u * 16);
    // Re-reading the identity shows the drive now reports the revision built into the new image.
    ASSERT_EQ(rig.device->RefreshIdentity(), 1);
    EXPECT_EQ(rig.device->CurrentDrive()->revision, "ZA34");
  }
}

// Without banks, bank 1 goes first and the first pass uses 0x80 even though the transfer option is
// on; only the second pass uses 0xA0.
TEST(SmallImage, DriveWithoutBanksTakesTheUpperHalfFirstWithThePlainControl) {
  Rig rig(SmallDrive(false));
  const auto image = Image(kSmall, "ZA34", 8);
  ASSERT_EQ(rig.device->FlashSmallImage(image, /*transferOption=*/true), 1);
  EXPECT_EQ(rig.drive().flash(), image);
  const auto events = rig.drive().programEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bank, 1);
  EXPECT_EQ(events[0].control, 0x80);
  EXPECT_EQ(events[1].bank, 0);
  EXPECT_EQ(events[1].control, 0xA0);
}

TEST(SmallImage, UnreadableFlashIdentityGoesThroughTheBlockDownload) {
  for (const std::string revision : {"ZA20", "0A31"}) {
    SCOPED_TRACE(revision);
    sim::DriveConfig config = SmallDrive(false);
    config.flashIdSource = sim::FlashIdSource::None;
    config.revision = revision;
    Rig rig(config);
    const auto image = Image(kSmall, "ZA34", 9);
    ASSERT_EQ(rig.device->FlashSmallImage(image, false), 1);
    EXPECT_EQ(rig.drive().flash(), image);
    // A drive whose revision begins with "0" has its download open already.
    EXPECT_EQ(rig.sent("download_enter").size(), revision[0] == '0' ? 0u : 1u);
    const auto blocks = rig.sent("download_block");
    // 32 blocks of 4096 bytes cover the 131072-byte image. Each command carries 4098 bytes.
    ASSERT_EQ(blocks.size(), 32u);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      EXPECT_EQ(blocks[k].length, 4098u);
      // The offset byte wraps: block 1 gives 0x10, but block 16 gives 0x100, which truncates to
      // 0x00.
      EXPECT_EQ(blocks[k].cdb[4], std::uint8_t((k * 4096) >> 8));
    }
    const auto program = rig.sent("download_program");
    ASSERT_EQ(program.size(), 1u);
    EXPECT_EQ(program[0].cdb[7], 0x02);  // 131072 = 0x00020000 in bytes 6..9
    // The block download never touches the buffer commands used by the other sequences.
    EXPECT_TRUE(rig.sent("write_buffer").empty());
  }
}

// ---- The standard sequence ----

TEST(StandardImage, LoadsBlockByBlockWithReadBackAndProgramsOnce) {
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked);
    Rig rig(StandardDrive());
    const auto image = Image(kStandard, "ZA34", 11);
    ASSERT_EQ(rig.device->FlashImage(image, /*transferOption=*/false, marked), 1);
    EXPECT_EQ(rig.drive().flash(), image);
    // After the standard sequence the device's time-out stands at 120.
    EXPECT_EQ(rig.device->Timeout(), 120);
    const auto events = rig.drive().programEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].control, 0x80);
    EXPECT_EQ(events[0].length, kStandard);
    EXPECT_EQ(events[0].profileRecord, 72);
    // Profile, then 512 blocks each followed by its read-back.
    const auto all = rig.drive().commands();
    std::size_t writes = 0, reads = 0;
    std::string previous;
    for (const auto& c : all) {
      const std::string kind(sim::CommandKind(c.cdb));
      // Counts only writes with byte 9 equal to zero, each expected to be 4096 bytes long: 512 ×
      // 4096 = 2 MiB.
      if (kind == "write_buffer" && c.cdb[9] == 0x00) {
        EXPECT_EQ(c.length, 4096u);
        ++writes;
      }
      if (kind == "read_buffer") {
        // Each read-back must come straight after a write, so no two blocks are loaded before the
        // first is checked.
        EXPECT_EQ(previous, "write_buffer");
        ++reads;
      }
      previous = kind;
    }
    EXPECT_EQ(writes, 512u);
    EXPECT_EQ(reads, 512u);
    // The handshake is accepted only when the image is marked, and never rejected in either case.
    EXPECT_EQ(rig.drive().handshakesAccepted(), marked ? 1 : 0);
    EXPECT_EQ(rig.drive().handshakesRejected(), 0);
    ASSERT_EQ(rig.device->RefreshIdentity(), 1);
    EXPECT_EQ(rig.device->CurrentDrive()->revision, "ZA34");
  }
}

// 10000 bytes load as 4096 + 4096 + 1808. The three read-backs end with 10000 − 8192 = 1808. Only
// the first 10000 bytes of the flash are compared.
TEST(StandardImage, TransferOptionProgramsWithA0AndAShortImageEndsWithAShortBlock) {
  Rig rig(StandardDrive());
  const auto image = Image(10000, "ZA34", 12);
  ASSERT_EQ(rig.device->FlashImage(image, /*transferOption=*/true, false), 1);
  const auto flash = rig.drive().flash();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
  EXPECT_EQ(rig.drive().programEvents().at(0).control, 0xA0);
  const auto reads = rig.sent("read_buffer");
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads.back().length, 10000u - 2 * 4096);
}

// The upload shape depends on both the flash identity and the block size. Record 0 goes as one
// 318-byte piece at 0x80000 with control 0x00, record 3 as one 1280-byte piece with 0x7F, and
// record 72 at block size 1024 as 1024 + 1024 + 224 bytes, the last piece with 0x7F.
TEST(StandardImage, ProfilesAreUploadedInTheirFrameShapes) {
  struct Case {
    std::array<std::uint8_t, 4> flashId;
    std::int32_t blockSize;
    int record;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> pieces;  // offset, control
    std::uint32_t lastLength;
  };
  const Case cases[] = {
      {{0xDA, 0xC8, 0x00, 0x00}, 4096, 0, {{0x80000, 0x00}}, 318},
      {{0xBF, 0xB6, 0x00, 0x01}, 4096, 3, {{0, 0x7F}}, 1280},
      {{0xEF, 0x14, 0x00, 0x0D}, 1024, 72, {{0, 0x00}, {1024, 0x00}, {2048, 0x7F}}, 224},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    sim::DriveConfig config = StandardDrive();
    config.flashId = c.flashId;
    Rig rig(config);
    ASSERT_TRUE(rig.device->SetBlockSize(c.blockSize));
    // On failure, the message shows which record the drive accepted, or -1 if none.
    ASSERT_EQ(rig.device->UploadProfile(), 1) << rig.drive().acceptedProfile().value_or(-1);
    const auto writes = rig.sent("write_buffer");
    ASSERT_EQ(writes.size(), c.pieces.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
      // The offset is a 24-bit big-endian value in CDB bytes 3 to 5.
      const std::uint32_t offset =
          (std::uint32_t(writes[i].cdb[3]) << 16) | (writes[i].cdb[4] << 8) | writes[i].cdb[5];
      EXPECT_EQ(offset, c.pieces[i].first);
      EXPECT_EQ(writes[i].cdb[9], c.pieces[i].second);
    }
    EXPECT_EQ(writes.back().length, c.lastLength);
    EXPECT_EQ(rig.drive().acceptedProfile(), c.record);
  }
}

// With the identity only available through the vendor command, ReadFlashId sends exactly one
// read_flash_id and leaves the four identity bytes at the start of the input buffer. With no
// source at all, it returns 0.
TEST(StandardImage, FlashIdentityComesFromTheVendorCommandWhenInquiryHasNone) {
  sim::DriveConfig config = StandardDrive();
  config.flashIdSource = sim::FlashIdSource::VendorCommand;
  Rig rig(config);
  ASSERT_EQ(rig.device->ReadFlashId(), 1);
  const auto in = rig.device->InBuffer();
  EXPECT_EQ(std::vector<std::uint8_t>(in.begin(), in.begin() + 4),
            (std::vector<std::uint8_t>{0xEF, 0x14, 0x00, 0x0D}));
  EXPECT_EQ(rig.sent("read_flash_id").size(), 1u);

  sim::DriveConfig none = StandardDrive();
  none.flashIdSource = sim::FlashIdSource::None;
  Rig blind(none);
  EXPECT_EQ(blind.device->ReadFlashId(), 0);
}

// ---- The special model ----

TEST(ChunkedImage, SendsEveryChunkWithItsPositionCodeAndTheImageSum) {
  Rig rig(SpecialDrive());
  ASSERT_EQ(rig.device->CurrentDrive()->vendorProduct, "        DVD RW QM-T370C ");
  const auto image = Image(kStandard, "QM01", 13, "QM-T370C  V1.00 ");
  ASSERT_EQ(rig.device->FlashChunkedImage(image), 1);
  EXPECT_EQ(rig.drive().flash(), image);
  const auto chunks = rig.sent("load_image_chunk");
  // 128 chunks of 16384 bytes make 2 MiB. Byte 5 marks the first chunk 0x00, the middle ones 0xFF
  // and the last 0x10.
  ASSERT_EQ(chunks.size(), 128u);
  EXPECT_EQ(chunks.front().cdb[5], 0x00);
  for (std::size_t k = 1; k < 127; ++k) EXPECT_EQ(chunks[k].cdb[5], 0xFF);
  EXPECT_EQ(chunks.back().cdb[5], 0x10);
  for (const auto& chunk : chunks) EXPECT_EQ(chunk.length, 16384u);
  EXPECT_EQ(rig.sent("unlock_image_load").size(), 1u);
}

// 300 KB is 307200 bytes, or 18.75 chunks, so 19 chunks are sent and the last holds 12288 image
// bytes. The sum covers 307200 / 4 = 76800 words and wraps modulo 2^32.
TEST(ChunkedImage, AnImageEndingInsideItsLastChunkIsSummedWithoutTheRestOfThatChunk) {
  Rig rig(SpecialDrive());
  const auto image = Image(300 * 1024, "QM02", 16, "QM-T370C  V1.00 ");
  ASSERT_EQ(rig.device->FlashChunkedImage(image), 1);
  const auto chunks = rig.sent("load_image_chunk");
  ASSERT_EQ(chunks.size(), 19u);
  // Bytes 1..4 carry the sum of the image's 76800 big-endian words, and nothing after them.
  std::uint32_t sum = 0;
  // The image size is a multiple of 4, so at + 3 never runs past the end.
  for (std::size_t at = 0; at < image.size(); at += 4) {
    sum += (std::uint32_t(image[at]) << 24) | (std::uint32_t(image[at + 1]) << 16) |
           (std::uint32_t(image[at + 2]) << 8) | image[at + 3];
  }
  // The sum travels big-endian in bytes 1 to 4 of the last chunk, index 18.
  const std::uint32_t sent = (std::uint32_t(chunks[18].cdb[1]) << 24) |
                             (std::uint32_t(chunks[18].cdb[2]) << 16) |
                             (std::uint32_t(chunks[18].cdb[3]) << 8) | chunks[18].cdb[4];
  EXPECT_EQ(sent, sum);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), rig.drive().flash().begin()));
  ASSERT_EQ(rig.device->RefreshIdentity(), 1);
  EXPECT_EQ(rig.device->CurrentDrive()->revision, "QM02");
}

TEST(ChunkedImage, ASingleChunkIsFirstOnlyAndAnUnprintableTailSendsNothing) {
  Rig rig(SpecialDrive());
  const auto single = Image(16384, "QM01", 14, "QM-T370C  V1.00 ");
  ASSERT_EQ(rig.device->FlashChunkedImage(single), 1);
  const auto chunks = rig.sent("load_image_chunk");
  ASSERT_EQ(chunks.size(), 1u);
  // A single chunk carries the first-chunk marker 0x00, not the last-chunk 0x10.
  EXPECT_EQ(chunks[0].cdb[5], 0x00);
  EXPECT_TRUE(std::equal(single.begin(), single.end(), rig.drive().flash().begin()));

  rig.drive().clearCommands();
  auto image = Image(kStandard, "QM01", 15, "QM-T370C  V1.00 ");
  // Planting 0x7F, a non-printable byte, three bytes from the end makes the trailer unprintable.
  image[image.size() - 3] = 0x7F;
  EXPECT_EQ(rig.device->FlashChunkedImage(image), 0);
  // The log was cleared before this attempt, so an empty log shows the refusal happens before any
  // command is sent.
  EXPECT_TRUE(rig.drive().commands().empty());
}

// ---- Verification ----

struct VerifyRig {
  // The image is the drive's own flash, so verification can only find a difference where a fault
  // is injected.
  explicit VerifyRig(std::vector<sim::FaultConfig> faults = {}, bool mapReadable = true) {
    sim::DriveConfig config = StandardDrive();
    config.flashMap = {{0xE000, 0xE0FF}, {0xF000, 0xFFFF}};
    config.flashMapReadable = mapReadable;
    config.faults = std::move(faults);
    rig = std::make_unique<Rig>(config);
    image = rig->drive().flash();
  }
  std::unique_ptr<Rig> rig;
  std::vector<std::uint8_t> image;
};

sim::FaultConfig FlashReadsWrong(std::uint32_t position) {
  sim::FaultConfig fault;
  fault.kind = sim::FaultKind::WrongByte;
  fault.source = sim::ReadSource::Flash;
  fault.position = position;
  fault.times = 0;
  return fault;
}

// The skipped span runs from the first area's start to the last area's end, gaps included: 0xE800
// lies between the two areas yet is ignored, while 0xDFFF and 0x10000 are compared.
TEST(Verify, ComparesEveryByteOutsideTheMappedSpan) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> wrong;
    bool transferOption;
    bool mapReadable;
    std::uint8_t result;
  };
  const Case cases[] = {
      {"identical", std::nullopt, false, true, 1},
      {"difference inside the span", 0xE800, false, true, 1},
      {"difference at the span's last byte", 0xFFFF, false, true, 1},
      {"difference after the span", 0x10000, false, true, 0},
      {"difference before the span", 0xDFFF, false, true, 0},
      {"transfer option compares everything", 0xE800, true, true, 0},
      {"unreadable map skips position 0 only", 0, false, false, 1},
      {"unreadable map, position 1", 1, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<sim::FaultConfig> faults;
    if (c.wrong) faults.push_back(FlashReadsWrong(*c.wrong));
    VerifyRig v(faults, c.mapReadable);
    EXPECT_EQ(v.rig->device->VerifyFlash(v.image, c.transferOption), c.result);
  }
  VerifyRig v;
  v.rig->device->VerifyFlash(v.image, false);
  // 16384 reads of 128 bytes cover 2 MiB. The last lands in bank 31 of 32 banks of 64 KB, at
  // offset 0xFF80 = 65536 − 128.
  EXPECT_EQ(v.rig->sent("read_flash").size(), 16384u);
  const auto last = v.rig->sent("read_flash").back();
  EXPECT_EQ(last.cdb[6], 31);  // bank
  EXPECT_EQ(last.cdb[7], 0xFF);
  EXPECT_EQ(last.cdb[8], 0x80);
}

// This runs with the transfer option on, so the mapped span is not skipped. Only a read of zero
// inside 0x2000 to 0x3FFF is forgiven; another wrong value there, such as at 0x2500, still fails.
TEST(Verify, AZeroReadBetween2000And3FFFIsNoDifference) {
  const struct {
    std::uint32_t position;
    bool readsZero;
    std::uint8_t result;
  } cases[] = {{0x1FFF, true, 0},
               {0x2000, true, 1},
               {0x3FFF, true, 1},
               {0x4000, true, 0},
               {0x2500, false, 0}};
  const VerifyRig probe;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    const std::uint8_t held = probe.image[c.position];
    // The byte must be nonzero, or XOR-ing it with itself would read back unchanged and inject no
    // fault.
    ASSERT_NE(held, 0);
    sim::FaultConfig fault = FlashReadsWrong(c.position);
    // XOR with the held value makes the read return 0; XOR with 0x01 makes it return another
    // nonzero value.
    fault.xorMask = c.readsZero ? held : 0x01;
    VerifyRig v({fault});
    EXPECT_EQ(v.rig->device->VerifyFlash(v.image, true), c.result);
  }
}

// Areas are 8 bytes starting at byte 2. Area 15 ends at byte 2 + 15 × 8 = 122, within 128, but
// area 16 would need 130. The count 0xFFFF is therefore cut to 15, giving a span from 0 to 0x7F.
TEST(Verify, AFlashMapCountCannotReachBeyondTheAnswer) {
  // A count of 510 areas would place the "last" end far outside the 128-byte answer.
  testing::ScriptedDevice d;
  d.drives.fallback = [](const platform::ScsiCommand& command) {
    auto outcome = testing::ScriptedDrives::Good(command);
    std::fill(command.data.begin(), command.data.end(), std::uint8_t{0});
    if (command.cdb[0] == 0xDF && command.cdb[1] == 0x11) {
      command.data[0] = 0xFF;
      command.data[1] = 0xFF;
      // Fifteen areas fit; the 15th ends at 0x7F.
      command.data[2 + 14 * 8 + 7] = 0x7F;
    }
    return outcome;
  };
  std::vector<std::uint8_t> image(256, 0);
  image[0x7F] = 1;  // inside the span: skipped
  image[0x80] = 1;  // after it: compared
  // Flash reads return zeros here, so the 1 at 0x80 is a difference while the 1 at 0x7F is not.
  EXPECT_EQ(d.device->VerifyFlash(image, false), 0);
  image[0x80] = 0;
  EXPECT_EQ(d.device->VerifyFlash(image, false), 1);
}

// ---- Faults ----

sim::FaultConfig Fail(const char* command, int times) {
  sim::FaultConfig fault;
  fault.kind = sim::FaultKind::FailCommand;
  fault.command = command;
  fault.times = times;
  return fault;
}

// Each fault strikes before the programming command takes effect. Every case must return 0 with no
// program event and the flash byte-identical to before.
TEST(Faults, EachFaultBeforeProgrammingEndsInFailureWithTheFlashUntouched) {
  sim::FaultConfig wrongByte;
  wrongByte.kind = sim::FaultKind::WrongByte;
  wrongByte.source = sim::ReadSource::Buffer;
  wrongByte.position = 5000;
  wrongByte.times = 0;
  sim::FaultConfig hang;
  hang.kind = sim::FaultKind::Hang;
  hang.command = "write_buffer";
  hang.seconds = 300;
  hang.after = 3;
  hang.times = 0;
  sim::FaultConfig stop;
  stop.kind = sim::FaultKind::StopAnswering;
  stop.after = 100;
  const struct {
    const char* name;
    sim::FaultConfig fault;
  } cases[] = {
      {"writes keep failing", Fail("write_buffer", 9)},
      {"read-backs keep failing", Fail("read_buffer", 9)},
      {"a byte reads back wrong", wrongByte},
      {"writes hang past the time-out", hang},
      {"the drive stops answering", stop},
      {"the programming command fails", Fail("program", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::DriveConfig config = StandardDrive();
    config.faults = {c.fault};
    Rig rig(config);
    const auto before = rig.drive().flash();
    // Nine write or read-back failures exceed the retries, whereas two and five are absorbed in
    // the retry test below.
    EXPECT_EQ(rig.device->FlashImage(Image(kStandard, "ZA34", 21), false, false), 0);
    EXPECT_TRUE(rig.drive().programEvents().empty());
    EXPECT_EQ(rig.drive().flash(), before);
  }
}

// A few bytes are no firmware: each sequence refuses them rather than program the drive with
// less than one whole block (the drive would lose its boot code).
TEST(Faults, NoSequenceProgramsLessThanOneWholeBlock) {
  // 16 bytes, far short of one 4096-byte block.
  const std::vector<std::uint8_t> tiny(16, 0x5A);
  struct Case {
    const char* name;
    sim::DriveConfig drive;
    std::function<std::uint8_t(AtapiDevice&)> flash;
  };
  sim::DriveConfig noIdentity = SmallDrive(false);
  noIdentity.flashIdSource = sim::FlashIdSource::None;
  const std::vector<Case> cases = {
      {"buffer flash", StandardDrive(),
       [&](AtapiDevice& d) { return d.FlashImage(tiny, false, false); }},
      {"bank flash without banks", SmallDrive(false),
       [&](AtapiDevice& d) { return d.BankFlash(tiny, 4096, false); }},
      {"block download", noIdentity, [&](AtapiDevice& d) { return d.BlockDownload(tiny); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.drive);
    const auto before = rig.drive().flash();
    // Each sequence must return 0 without any programming event reaching the drive.
    EXPECT_EQ(c.flash(*rig.device), 0);
    EXPECT_TRUE(rig.drive().programEvents().empty());
    EXPECT_EQ(rig.drive().flash(), before);
  }
}

// The wrong byte sits 300 bytes into the second block. The diagnostic gives the position within
// the block, 300 = 0x12c, with R as the byte read back (image byte XOR 0x0F) and W as the byte
// written.
TEST(Faults, TheLoadDiagnosticNamesTheFirstDifference) {
  sim::FaultConfig wrongByte;
  wrongByte.kind = sim::FaultKind::WrongByte;
  wrongByte.position = 4096 + 300;
  wrongByte.xorMask = 0x0F;
  wrongByte.times = 0;
  sim::DriveConfig config = StandardDrive();
  config.faults = {wrongByte};
  Rig rig(config);
  const auto image = Image(kStandard, "ZA34", 22);
  EXPECT_EQ(rig.device->LoadImageChecked(image), 0);
  char expected[64];
  std::snprintf(expected, sizeof expected, "R = %.2x , W = %.2x , Pos = 300(12c)",
                image[4096 + 300] ^ 0x0F, image[4096 + 300]);
  EXPECT_EQ(rig.device->LastDiagnostic(), expected);
}

// Each fault is short-lived: writes fail twice, read-backs fail five times, and one byte at 70000
// reads wrong once. The sequence must retry past all three and still end with the exact image.
TEST(Faults, PassingFaultsAreRetriedAway) {
  sim::FaultConfig once;
  once.kind = sim::FaultKind::WrongByte;
  once.position = 70000;
  once.times = 1;
  for (const sim::FaultConfig& fault : {Fail("write_buffer", 2), Fail("read_buffer", 5), once}) {
    sim::DriveConfig config = StandardDrive();
    config.faults = {fault};
    Rig rig(config);
    const auto image = Image(kStandard, "ZA34", 23);
    ASSERT_EQ(rig.device->FlashImage(image, false, false), 1);
    EXPECT_EQ(rig.drive().flash(), image);
  }
}

TEST(Faults, AnUnknownChipOrAMissingProfileStopsBeforeTheFlash) {
  sim::DriveConfig unknown = StandardDrive();
  unknown.flashId = {0x12, 0x34, 0x00, 0x56};
  Rig rig(unknown);
  EXPECT_EQ(rig.device->FlashImage(Image(kStandard, "ZA34", 24), false, false), 0);
  // The unknown identity is reported through UnknownChip, and no buffer write is sent.
  EXPECT_TRUE(rig.device->UnknownChip());
  EXPECT_TRUE(rig.sent("write_buffer").empty());

  sim::DriveConfig unknownSmall = SmallDrive(true);
  unknownSmall.flashId = {0x12, 0x34, 0x00, 0x56};
  Rig smallUnknown(unknownSmall);
  EXPECT_EQ(smallUnknown.device->FlashSmallImage(Image(kSmall, "ZA34", 25), false), 0);
  EXPECT_TRUE(smallUnknown.sent("write_buffer").empty());

  // Without a readable identity no profile is uploaded; the drive refuses to program.
  sim::DriveConfig blind = StandardDrive();
  blind.flashIdSource = sim::FlashIdSource::None;
  Rig noProfile(blind);
  const auto before = noProfile.drive().flash();
  EXPECT_EQ(noProfile.device->FlashImage(Image(kStandard, "ZA34", 26), false, false), 0);
  // A missing identity is not reported as an unknown chip. The flash stays unchanged because no
  // profile is uploaded.
  EXPECT_FALSE(noProfile.device->UnknownChip());
  EXPECT_EQ(noProfile.drive().flash(), before);
}

// The drive answers after 3 s against a 2 s time-out. The call fails with timedOut set and no
// sense key even though all 96 bytes arrived, and the next INQUIRY returns 1.
TEST(Faults, ACommandAnsweredAfterItsTimeOutCountsAsFailed) {
  sim::FaultConfig late;
  late.kind = sim::FaultKind::Hang;
  late.command = "inquiry";
  late.seconds = 3;
  late.answersLate = true;
  late.after = 2;  // the first INQUIRY is enumeration's
  sim::DriveConfig config = StandardDrive();
  config.faults = {late};
  Rig rig(config);
  rig.device->SetTimeout(2);
  EXPECT_EQ(rig.device->Inquiry(0, 0, 0, 96, 0), 0);
  EXPECT_EQ(rig.device->Last().timedOut, 1);
  EXPECT_EQ(rig.device->Last().senseKey, 0);
  EXPECT_EQ(rig.device->Last().transferred, 96u);  // the drive did answer
  EXPECT_EQ(rig.device->Inquiry(0, 0, 0, 96, 0), 1);
}

}  // namespace
}  // namespace zelkor::atapi
