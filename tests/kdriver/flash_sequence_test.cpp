// The kernel-driver flash sequence against the scripted driver: the steps in order, the chipset
// timing of SiS controllers, the DMA mode, the chip identification, the write with read-back,
// the preserved range and the retry limits.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kdriver/mtk_driver.h"
#include "tests/kdriver/test_machine.h"

namespace zelkor::kdriver {
namespace {

using testing::Op;
using testing::TestMachine;
using testing::Word;

// The callbacks are plain functions, so they collect into globals, which the fixture constructor
// clears before each run.
std::vector<std::string> messages;
std::vector<std::int32_t> progress;
void OnMessage(std::string text) {
  messages.push_back(std::move(text));
}
void OnProgress(std::int32_t percent) {
  progress.push_back(percent);
}

// The full message order of one sequence. Even a failed write produces all of them (see
// AFailedWriteStillRestoresTheDrive).
const std::vector<std::string> kSteps = {
    "Stop CDROM ...",     "DetectSiSChip ...", "RecordPCIData ...", "SetSiSTimming ...",
    "UpdateMessage ...",  "GetDMAMode ...",    "WriteCmd ...",      "Updating ...",
    "RestorePCIData ...", "ResetDevice ...",   "SetDMAMode ..."};

class FlashSequence : public ::testing::Test {
 protected:
  // nt picks the request family. Slot 0 always holds a drive so that enumeration finds one.
  explicit FlashSequence(bool nt = true) : machine(nt), engine(machine) {
    messages.clear();
    progress.clear();
    machine.driver.drives[0] = {"ZELKOR  DVD-RW          ", "1.00"};
    image.resize(0x2000);
    // 0x2000 bytes of a varying pattern, so a byte written to the wrong place or skipped shows up
    // in the flash comparison.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(i * 7 + 3);
  }

  void Run(int slot = 0, std::uint32_t size = 0) {
    ASSERT_TRUE(engine.OpenKernelDriver());
    engine.EnumerateDrives();
    flash::_MTKFLASH_PARAMETER parameter;
    parameter.data = image.data();
    // A size of 0 means the whole image vector; a nonzero size lets a test pass less than the
    // vector holds.
    parameter.size = size ? size : std::uint32_t(image.size());
    parameter.primaryMode = 1;
    parameter.preserveFlag = preserve ? 1 : 0;
    parameter.preserveStart = preserveStart;
    parameter.preserveLength = preserveLength;
    parameter.progressCallback = OnProgress;
    parameter.messageCallback = OnMessage;
    engine.ApplyFlashSettings(parameter);
    engine.SelectSlot(slot);
    // Clearing sent here limits every count to RunFlashSequence alone, leaving out the open,
    // enumeration and slot selection.
    machine.driver.sent.clear();
    engine.RunFlashSequence();
  }

  // The PCI writes as (address, value), whichever way the family sends them.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> PciWrites() const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    std::uint32_t address = 0;
    for (const auto& s : machine.driver.sent) {
      // The most recent 0xCF8 address is carried forward, so each 0xCFC data write pairs with the
      // address written before it.
      if (s.op == Op::PortWrite && Word(s.in, 0) == 0xCF8) address = Word(s.in, 4);
      if (s.op == Op::PortWrite && Word(s.in, 0) == 0xCFC)
        writes.push_back({address, Word(s.in, 4)});
      if (s.op == Op::PciWrite) writes.push_back({Word(s.in, 0), Word(s.in, 4)});
    }
    return writes;
  }

  void AddSis(std::uint32_t function = 0x80000900) {
    auto& pci = machine.driver.pci;
    // The host-bridge word at 0x80000000 and the function's identity word are values the engine
    // recognizes. The two timing registers at +0x40 and +0x44 get distinct halves so each timing
    // write shows which half it replaced.
    pci[0x80000000] = 0x06301039;
    pci[function] = 0x55131039;
    pci[function | 0x40] = 0xAAAABBBB;
    pci[function | 0x44] = 0xCCCCDDDD;
  }

  TestMachine machine;
  MtkDriver engine;
  std::vector<std::uint8_t> image;
  bool preserve = false;
  std::uint32_t preserveStart = 0;
  std::uintptr_t preserveLength = 0;
};

class FlashSequenceNineX : public FlashSequence {
 protected:
  FlashSequenceNineX() : FlashSequence(false) {}
};

TEST_F(FlashSequence, WritesAndVerifiesTheImageStepByStep) {
  Run();
  EXPECT_EQ(engine.flashResult, 0);
  EXPECT_EQ(messages, kSteps);
  // The flash must start with the exact image bytes.
  EXPECT_TRUE(std::equal(image.begin(), image.end(), machine.driver.flash.begin()));
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  // 0x2000 / 128 = 64 blocks: one progress report of 0, then one per block, ending at 100, for 65
  // in all.
  EXPECT_EQ(progress.size(), image.size() / 128 + 1);
  // BF/D8 is a byte-program chip: erased once, written with WRITE_BYTES, one read per byte.
  auto& d = machine.driver;
  EXPECT_EQ(d.count(Op::Prepare), 1);
  EXPECT_EQ(d.count(Op::Erase), 1);
  EXPECT_EQ(d.count(Op::WriteBytes), int(image.size() / 128));
  EXPECT_EQ(d.count(Op::WritePage), 0);
  EXPECT_EQ(d.count(Op::ReadByte), int(image.size()));
  EXPECT_EQ(d.count(Op::Reset), 1);
  // The second block's address is 128, showing blocks of 128 bytes written in order.
  EXPECT_EQ(Word(d.of(Op::WriteBytes)[1].in, 0), 128u);
  // The CD-ROM devices leave the system and come back with their controller.
  EXPECT_EQ(machine.devices.removed, (std::vector<std::string>{"IDE\\CDROM0", "IDE\\CDROM1"}));
  EXPECT_EQ(machine.devices.reenumerated, std::vector<std::string>{"PCI\\IDE0"});
  // Every request used an NT code.
  for (const auto& s : d.sent) EXPECT_EQ(s.code >> 16, 0x9500u);
}

TEST_F(FlashSequence, PageWriteChipIsNotErased) {
  // DA/46 is written with WRITE_PAGE and never erased.
  machine.driver.manufacturer = 0xDA;
  machine.driver.device = 0x46;
  Run();
  EXPECT_EQ(engine.flashResult, 0);
  EXPECT_EQ(machine.driver.count(Op::Erase), 0);
  EXPECT_EQ(machine.driver.count(Op::WritePage), int(image.size() / 128));
}

TEST_F(FlashSequenceNineX, UsesTheVxdRequestsForCdromAndPci) {
  AddSis();
  Run();
  EXPECT_EQ(engine.flashResult, 0);
  auto& d = machine.driver;
  EXPECT_EQ(d.count(Op::StopCdrom), 1);
  EXPECT_GT(d.count(Op::PciRead), 0);
  EXPECT_EQ(d.count(Op::PortRead), 0);
  EXPECT_TRUE(machine.devices.removed.empty());
  EXPECT_TRUE(machine.devices.reenumerated.empty());
  // Every VxD code in the fake's table is below 0x2000.
  for (const auto& s : d.sent) EXPECT_LT(s.code, 0x2000u);
  // The first timing write for slot 0 keeps the high half AAAA and replaces the low half.
  EXPECT_EQ(PciWrites().front(), std::make_pair(0x80000940u, 0xAAAA0503u));
}

TEST_F(FlashSequence, SisTimingPerSlotAndRestoredAfterwards) {
  struct Case {
    int slot;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> timing;  // before the restore
  };
  // Slots 0 and 1 take the low and high halves of +0x40, slots 2 and 3 those of +0x44, and slot 4
  // gets no timing write but still the restore.
  const Case cases[] = {
      {0, {{0x80000940, 0xAAAA0503}}},
      {1, {{0x80000940, 0x0503BBBB}}},
      {2, {{0x80000944, 0xCCCC0503}}},
      {3, {{0x80000944, 0x0503DDDD}}},
      {4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // The cases share one fixture, so each adds its drive and AddSis reseeds the registers before
    // the run.
    machine.driver.drives[c.slot] = machine.driver.drives[0];
    AddSis();
    Run(c.slot);
    EXPECT_TRUE(engine.SisFound());
    EXPECT_EQ(engine.SisAddress(), 0x80000900u);
    auto expected = c.timing;
    // Both original register values are written back after any timing change.
    expected.push_back({0x80000940, 0xAAAABBBB});
    expected.push_back({0x80000944, 0xCCCCDDDD});
    EXPECT_EQ(PciWrites(), expected);
  }
}

TEST_F(FlashSequence, NoSisTimingWithoutASisHostBridge) {
  AddSis();
  // Changing only the host-bridge word is enough to suppress detection, even though the function
  // registers are still present.
  machine.driver.pci[0x80000000] = 0x12378086;
  Run();
  EXPECT_FALSE(engine.SisFound());
  EXPECT_TRUE(PciWrites().empty());
  // Only the host bridge was read.
  EXPECT_EQ(machine.driver.count(Op::PortRead), 1);
}

TEST_F(FlashSequence, TransferModeRestored) {
  struct Case {
    std::uint8_t multiword;
    std::uint8_t ultra;
    std::optional<std::uint8_t> mode;
  };
  for (const Case& c : {Case{0x04, 0x20, 0x22}, Case{0, 0x20, 0x45}, Case{0x01, 0, 0x20},
                        Case{0, 0, std::nullopt}}) {
    SCOPED_TRACE(int(c.multiword) * 256 + c.ultra);
    // The loop reuses the fixture and overwrites both identify bytes each case. When both are 0,
    // no SetMode is sent at all.
    machine.driver.identify[127] = c.multiword;
    machine.driver.identify[177] = c.ultra;
    Run();
    const auto sets = machine.driver.of(Op::SetMode);
    if (!c.mode) {
      EXPECT_TRUE(sets.empty());
      continue;
    }
    ASSERT_EQ(sets.size(), 1u);
    // The mode request is 520 bytes, with 3 in byte 0 and the chosen mode in byte 1.
    EXPECT_EQ(sets[0].in.size(), 520u);
    EXPECT_EQ(sets[0].in[0], 3);
    EXPECT_EQ(sets[0].in[1], *c.mode);
  }
}

TEST_F(FlashSequence, ChipKnownOnlyToTheSecondIdentificationIsFlashed) {
  machine.driver.manufacturer = 0x12;
  machine.driver.device = 0x34;
  // Only a ReadId with the retry flag set gets DA/46.
  machine.driver.idOnRetry = {{0xDA, 0x46}};
  Run();
  EXPECT_EQ(engine.flashResult, 0);
  const auto ids = machine.driver.of(Op::ReadId);
  ASSERT_EQ(ids.size(), 2u);
  // The first identification carries retry flag 0, the second flag 1.
  EXPECT_EQ(Word(ids[0].in, 8), 0u);
  EXPECT_EQ(Word(ids[1].in, 8), 1u);
  EXPECT_EQ(engine.ChipIndex(), 17);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), machine.driver.flash.begin()));
}

TEST_F(FlashSequence, UnknownChipEndsTheWriteButNotTheRestore) {
  machine.driver.manufacturer = 0x12;
  machine.driver.device = 0x34;
  machine.driver.identify[127] = 0x04;
  Run();
  // Two failed identifications give 13. Nothing is erased, but reset and the transfer mode are
  // still restored.
  EXPECT_EQ(engine.flashResult, 13);
  EXPECT_EQ(machine.driver.count(Op::ReadId), 2);
  EXPECT_EQ(machine.driver.count(Op::Erase), 0);
  EXPECT_EQ(machine.driver.count(Op::Reset), 1);
  EXPECT_EQ(machine.driver.count(Op::SetMode), 1);
}

TEST_F(FlashSequence, AFailedWriteStillRestoresTheDrive) {
  AddSis();
  machine.driver.identify[177] = 0x04;
  // -1 refuses every WriteBytes.
  machine.driver.failures[Op::WriteBytes] = -1;
  Run();
  EXPECT_EQ(engine.flashResult, 9);
  // The first block is attempted 6 times with 1001 sends each, and the write stops there, so
  // nothing is read back.
  EXPECT_EQ(machine.driver.count(Op::WriteBytes), 6 * 1001);
  EXPECT_EQ(machine.driver.count(Op::ReadByte), 0);
  std::vector<std::string> expected(kSteps);
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(PciWrites().back(), std::make_pair(0x80000944u, 0xCCCCDDDDu));
  EXPECT_EQ(machine.driver.count(Op::Reset), 1);
  EXPECT_EQ(machine.driver.count(Op::SetMode), 1);
  // The drives are found again and given back to the system.
  EXPECT_EQ(machine.driver.count(Op::Select), 1 + 8);
  EXPECT_EQ(machine.devices.reenumerated.size(), 1u);
}

TEST_F(FlashSequence, AByteThatReadsBackWrongTwiceFailsTheBlockSixTimes) {
  // Byte 0x85 lies in block 1 (0x80 to 0xFF) at offset 5.
  machine.driver.badBytes = {0x85};
  Run();
  EXPECT_EQ(engine.flashResult, 11);
  // Block 0 is written once; block 1 six times, each time read to its bad byte twice.
  EXPECT_EQ(machine.driver.count(Op::WriteBytes), 1 + 6);
  // Block 0 is read in full (128). Each of block 1's 6 attempts reads bytes 0 to 4, then reads
  // byte 5 twice, giving 7 reads per attempt.
  EXPECT_EQ(machine.driver.count(Op::ReadByte), 128 + 6 * (5 + 1 + 1));
}

TEST_F(FlashSequence, RetryLimitsOfRequestsThatNeverSucceed) {
  struct Case {
    Op op;
    int sent;
    int result;
  };
  // A result of 0 means that refusing the op forever still leaves the flash successful.
  const Case cases[] = {
      {Op::Prepare, 17, 0},      {Op::Identify, 129, 0}, {Op::Reset, 17, 0},
      {Op::SetMode, 10001, 0},   {Op::Erase, 1001, 10},  {Op::ReadId, 1001, 13},
      {Op::Select, 1001 + 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.op));
    // Reassigning failures per case keeps earlier scripts from leaking into later cases.
    machine.driver.failures = {{c.op, -1}};
    // A nonzero identify byte makes the sequence send SetMode, so its limit can be counted.
    machine.driver.identify[127] = 0x01;
    Run();
    EXPECT_EQ(machine.driver.count(c.op), c.sent);
    EXPECT_EQ(engine.flashResult, c.result);
  }
}

TEST_F(FlashSequence, PreservedRangeIsCopiedFromTheDriveIntoTheImage) {
  // The drive's flash gets its own pattern over 0x1000 to 0x13FF, distinct from the image, so
  // copied bytes are recognisable.
  for (std::size_t i = 0; i < 0x400; ++i) machine.driver.flash[0x1000 + i] = std::uint8_t(0xE0 ^ i);
  preserve = true;
  preserveStart = 0x1000;
  preserveLength = 0x300;
  const std::vector<std::uint8_t> before = image;
  Run();
  EXPECT_EQ(engine.flashResult, 0);
  const auto reads = machine.driver.of(Op::ReadBlock);
  // 0x300 bytes in 256-byte reads: 0x1000, 0x1100, 0x1200.
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(Word(reads[2].in, 0), 0x1200u);
  EXPECT_EQ(reads[0].outSize, 256u);
  EXPECT_NE(Word(reads[0].in, 136), 0u);  // where a real driver would write the block
  for (std::size_t i = 0; i < image.size(); ++i) {
    const bool kept = i >= 0x1000 && i < 0x1300;
    ASSERT_EQ(image[i], kept ? std::uint8_t(0xE0 ^ (i - 0x1000)) : before[i]) << i;
  }
}

TEST_F(FlashSequence, PreservedRangeBeyondTheChipIsRefusedBeforeErasing) {
  machine.driver.manufacturer = 0x1F;  // 1F/03: 64 KB
  machine.driver.device = 0x03;
  preserve = true;
  preserveStart = 0xFF00;
  // 0xFF00 + 0x101 = 0x10001, one byte past the 64 KB chip.
  preserveLength = 0x101;
  Run();
  EXPECT_EQ(engine.flashResult, 17);
  EXPECT_EQ(machine.driver.count(Op::ReadBlock), 0);
  EXPECT_EQ(machine.driver.count(Op::Erase), 0);
  EXPECT_EQ(machine.driver.count(Op::Reset), 1);
}

TEST_F(FlashSequence, PreservedRangePastTheImageNeverWritesOutsideIt) {
  preserve = true;
  preserveStart = 0x1F00;
  preserveLength = 0x400;      // past the 0x2000-byte image
  image.resize(0x2100, 0x5A);  // guard bytes after the image
  Run(0, 0x2000);
  EXPECT_EQ(engine.flashResult, 0);
  // The run was given size 0x2000, so the preserved copy must stop at 0x2000 and leave the 0x5A
  // guard bytes alone.
  for (std::size_t i = 0x2000; i < image.size(); ++i) ASSERT_EQ(image[i], 0x5A) << i;
}

TEST_F(FlashSequence, ARefusedBlockReadInThePreservedRangeGivesCode8) {
  preserve = true;
  // Start 0, one 256-byte block.
  preserveLength = 0x100;
  machine.driver.failures[Op::ReadBlock] = -1;
  Run();
  EXPECT_EQ(engine.flashResult, 8);
  // One block read refused 1001 times gives code 8 before any erase.
  EXPECT_EQ(machine.driver.count(Op::ReadBlock), 1001);
  EXPECT_EQ(machine.driver.count(Op::Erase), 0);
}

// Written in part, the drive would carry half a firmware and the run would call it updated.
TEST_F(FlashSequence, AnImageLargerThanTheChipOrTheChunksIsRefusedBeforeTheErase) {
  // The image is 0x400 bytes larger than the fake's 1 MB flash array.
  image.assign(0x100000 + 0x400, 0x11);
  Run(0, std::uint32_t(image.size()));
  EXPECT_EQ(engine.flashResult, kFlashImageBeyondChip);
  EXPECT_EQ(machine.driver.count(Op::Erase), 0);
  EXPECT_TRUE(machine.driver.of(Op::WriteBytes).empty());
}

}  // namespace
}  // namespace zelkor::kdriver
