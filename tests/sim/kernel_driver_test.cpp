// The simulated machine's kernel driver, driven by a small host written from the driver's
// request table: opening per family and installation, selection and status block, the ATA
// identification and transfer modes, every parallel chip kind programmed and read back, the
// faults, the PCI configuration space, and the door showing through the pass-through afterwards.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sim/drive/firmware_builder.h"
#include "sim/kdriver/parallel_flash_chip.h"
#include "sim/machine_file.h"
#include "sim/simulated_machine.h"

namespace zelkor::sim {
namespace {

// Request codes: the NT driver's and the 9x driver's.
struct Code {
  // Host picks one of the two fields by its nt_ flag. A zero field belongs to a request that the
  // host never sends under that family: NT reaches PCI through the port requests, and only 9x
  // sends the CD-ROM stop.
  std::uint32_t nt;
  std::uint32_t x9;
};
constexpr Code kPortRead{0x95002400, 0}, kPortWrite{0x95002404, 0}, kPciRead{0, 0x1000},
    kPciWrite{0, 0x1001}, kStopCdrom{0, 0x1003}, kSelect{0x95002414, 0x1009},
    kReadFlashByte{0x9500241C, 0x100A}, kWritePage{0x95002424, 0x1006}, kReadId{0x95002428, 0x100B},
    kErase{0x9500242C, 0x100C}, kReset{0x95002434, 0x100F}, kPrepare{0x95002438, 0x100E},
    kIdentify{0x9500243C, 0x1010}, kSetTransferMode{0x95002440, 0x1011},
    kWriteBytes{0x95002444, 0x1012}, kPollStatus{0x95002448, 0x1013},
    kReadBlock{0x9500245C, 0x1018};

// The I/O bases of the four IDE channels, indexed by slot / 2. The slot's low bit picks the
// device, so there are eight slots, 0 to 7. For example, slot 3 is base 0x170 with device 1, which
// is where the third drive of kThreeDrives lands.
constexpr std::array<std::uint16_t, 4> kBases{0x1F0, 0x170, 0x1E8, 0x168};

// Stores v little-endian at b[at] to b[at + 3], the layout of every 32-bit field in the request
// records. For example, 0x1F0 at 0 becomes F0 01 00 00. at + 4 must not pass b.size().
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
// The reverse of Put32: assembles the four bytes at b[at], low byte first.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

// The host side of the request table.
class Host {
 public:
  // Holds the channel by reference, so the channel must outlive the Host. nt decides which code of
  // each request is sent.
  Host(platform::KernelDriverChannel& channel, bool nt) : channel_(channel), nt_(nt) {}

  // Sends a request whose record goes in and comes back in place.
  bool inPlace(Code code, std::vector<std::uint8_t>& record) {
    // In-place callers ignore the byte count. Success shows in the bool and, for most requests, in
    // a flag byte inside the record.
    std::uint32_t returned = 0;
    return channel_.request(nt_ ? code.nt : code.x9, record, record, returned);
  }
  // A request answering with a 4-byte result: its first byte, or nullopt when refused.
  std::optional<bool> result(Code code, std::vector<std::uint8_t> in = {}) {
    // Prefilled with 0xEE, so an answer that leaves the first byte untouched counts as true. Only
    // a zero written there gives false. A refused request gives nullopt, which the tests tell
    // apart from false.
    std::vector<std::uint8_t> out(4, 0xEE);
    std::uint32_t returned = 0;
    if (!channel_.request(nt_ ? code.nt : code.x9, in, out, returned)) return std::nullopt;
    return out[0] != 0;
  }

  // Builds the 16-byte selection record: the channel base, select byte 0xA0 for even slots and
  // 0xB0 for odd ones, a 1, and the partner flag. Slot 5 gives kBases[2] = 0x1E8 with 0xB0, and
  // slot 0 gives 0x1F0 with 0xA0. slot must lie in 0..7, or kBases is indexed past its end.
  std::optional<bool> select(int slot, std::uint32_t partner = 0) {
    std::vector<std::uint8_t> in(16);
    Put32(in, 0, kBases[std::size_t(slot / 2)]);
    Put32(in, 4, slot % 2 ? 0xB0 : 0xA0);
    Put32(in, 8, 1);
    Put32(in, 12, partner);
    return result(kSelect, in);
  }
  // The tests read the drive's identity text from bytes 8 to 35 of this block, a done word at 512
  // and a device kind word at 516. A refused poll fails the calling test but still returns the
  // zeroed block.
  std::vector<std::uint8_t> status() {
    std::vector<std::uint8_t> block(520);
    EXPECT_TRUE(inPlace(kPollStatus, block));
    return block;
  }
  // The driver answers in the same 520-byte record: 512 bytes of identification followed by a
  // success byte at 512. Only the 512 identification bytes are returned.
  std::optional<std::vector<std::uint8_t>> identify() {
    std::vector<std::uint8_t> record(520);
    if (!inPlace(kIdentify, record) || record[512] == 0) return std::nullopt;
    record.resize(512);
    return record;
  }
  // The record carries 3 in its first byte and the mode value in its second. The answer comes
  // through result, so nullopt means the request was refused and false means the mode was
  // rejected.
  std::optional<bool> setMode(std::uint8_t mode) {
    std::vector<std::uint8_t> in(520);
    in[0] = 3;
    in[1] = mode;
    return result(kSetTransferMode, in);
  }
  // The retry flag goes at offset 8, and the success byte comes back at 12. The two ID bytes are
  // the low bytes of the words at 0 and 4.
  std::optional<std::array<std::uint8_t, 2>> readId(bool retry) {
    std::vector<std::uint8_t> record(16);
    Put32(record, 8, retry ? 1 : 0);
    if (!inPlace(kReadId, record) || record[12] == 0) return std::nullopt;
    return std::array<std::uint8_t, 2>{std::uint8_t(Get32(record, 0)),
                                       std::uint8_t(Get32(record, 4))};
  }
  // A 140-byte record: the address at 0, then 128 data bytes from 8 to 135, so data must hold at
  // least 128 bytes. page chooses between the page-write request and the byte-write request.
  std::optional<bool> write(bool page, std::uint32_t address, const std::uint8_t* data) {
    std::vector<std::uint8_t> in(140);
    Put32(in, 0, address);
    std::copy_n(data, 128, in.begin() + 8);
    return result(page ? kWritePage : kWriteBytes, in);
  }
  // Same record shape as readId: the address at 0, a 1 at 8, and the success byte at 12. The byte
  // read comes back at 4, so an address past the chip yields nullopt.
  std::optional<std::uint8_t> readByte(std::uint32_t address) {
    std::vector<std::uint8_t> record(16);
    Put32(record, 0, address);
    Put32(record, 8, 1);
    if (!inPlace(kReadFlashByte, record) || record[12] == 0) return std::nullopt;
    return record[4];
  }
  // The block comes into the output, where the host hands its 256-byte buffer.
  std::optional<std::vector<std::uint8_t>> readBlock(std::uint32_t address) {
    // Unlike the other reads, the address goes in a 140-byte input and the data into a separate
    // 256-byte output. The driver must report exactly 256 bytes returned.
    std::vector<std::uint8_t> in(140), block(256);
    Put32(in, 0, address);
    Put32(in, 136, 0xDEADBEEF);  // a host pointer the driver must leave alone
    std::uint32_t returned = 0;
    if (!channel_.request(nt_ ? kReadBlock.nt : kReadBlock.x9, in, block, returned)) {
      return std::nullopt;
    }
    EXPECT_EQ(returned, 256u);
    return block;
  }
  // On NT, this uses PCI configuration mechanism 1 through the port requests: the address goes to
  // port 0xCF8, and the dword is read from 0xCFC. On 9x, one request carries the address at offset
  // 0 and brings the value back at offset 4 of the same 8-byte record.
  std::uint32_t pciRead(std::uint32_t address) {
    std::uint32_t returned = 0;
    if (nt_) {
      portWrite(0xCF8, address);
      std::vector<std::uint8_t> in(16), out(4);
      Put32(in, 0, 0xCFC);
      Put32(in, 8, 3);
      EXPECT_TRUE(channel_.request(kPortRead.nt, in, out, returned));
      return Get32(out, 0);
    }
    std::vector<std::uint8_t> record(8);
    Put32(record, 0, address);
    EXPECT_TRUE(channel_.request(kPciRead.x9, record, record, returned));
    return Get32(record, 4);
  }
  // Mirrors pciRead. On NT it makes two port writes, the address to 0xCF8 and then the value to
  // 0xCFC. On 9x it sends one record with the address at 0 and the value at 4, with an empty
  // output.
  void pciWrite(std::uint32_t address, std::uint32_t value) {
    if (nt_) {
      portWrite(0xCF8, address);
      portWrite(0xCFC, value);
      return;
    }
    std::vector<std::uint8_t> in(8);
    Put32(in, 0, address);
    Put32(in, 4, value);
    std::uint32_t returned = 0;
    EXPECT_TRUE(channel_.request(kPciWrite.x9, in, {}, returned));
  }

 private:
  // Puts the port number at 0, the value at 4 and a 3 at 8, the same third field that pciRead
  // passes for port 0xCFC. Only NT has these codes, so this is called only on the NT paths.
  void portWrite(std::uint16_t port, std::uint32_t value) {
    std::vector<std::uint8_t> in(16), out(4);
    Put32(in, 0, port);
    Put32(in, 4, value);
    Put32(in, 8, 3);
    std::uint32_t returned = 0;
    EXPECT_TRUE(channel_.request(kPortWrite.nt, in, out, returned));
  }

  platform::KernelDriverChannel& channel_;
  bool nt_;
};

// Builds machines from TOML text in temporary files and opens the driver after placing it where
// the program installs it.
class KernelDriverTest : public ::testing::Test {
 protected:
  // Names each file after the running test plus the files_ counter. Each call within one test
  // therefore gets its own file, for example kdriver-X0.toml and then kdriver-X1.toml.
  std::filesystem::path Write(const std::string& text) {
    const auto file =
        std::filesystem::path(::testing::TempDir()) /
        ("kdriver-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         std::to_string(files_++) + ".toml");
    std::ofstream(file) << text;
    return file;
  }
  std::unique_ptr<SimulatedMachine> Load(const std::string& text) {
    return LoadSimulatedMachine(Write(text));
  }
  // Puts the driver's file where the program installs it (and, on NT, registers its service).
  static void Install(SimulatedMachine& machine, bool nt) {
    auto& store = machine.simStore();
    // The NT driver sits under DRIVERS, and the 9x driver sits directly in the system directory.
    const auto file =
        store.hostPath(store.systemDirectory() + (nt ? "\\DRIVERS\\MTK.SYS" : "\\MTKVXD.VXD"));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "driver";
    if (nt) {
      platform::ServiceEntry service;
      service.name = "MTK";
      store.createService(service);
    }
  }
  // Installs and opens the driver of the machine's family.
  std::unique_ptr<platform::KernelDriverChannel> Open(SimulatedMachine& machine) {
    // The family comes from the loaded config. error starts at -1, so a failure message shows
    // whether open set it at all.
    const bool nt = machine.config().os.family == platform::OsFamily::WinNT;
    Install(machine, nt);
    int error = -1;
    auto channel = machine.kernelDriver().open(nt ? "\\\\.\\MtkSys" : "\\\\.\\mtkvxd.vxd", error);
    EXPECT_TRUE(channel) << "error " << error;
    return channel;
  }
  int files_ = 0;
};

// NT opens only when both the file and the service exist, under its own name in any letter case.
// 9x needs only its file. The other family's name gives 2. The open key of the machine file forces
// 5 ("denied") or 2 ("missing") even when the driver is installed.
TEST_F(KernelDriverTest, OpensOnlyByItsFamilysNameOnceInstalled) {
  struct Case {
    const char* family;
    const char* name;
    bool file;
    bool service;
    const char* open;
    int error;  // 0: opens
  };
  const Case cases[] = {
      {"nt", "\\\\.\\MtkSys", true, true, "ok", 0},
      {"nt", "\\\\.\\MTKSYS", true, true, "ok", 0},
      {"nt", "\\\\.\\MtkSys", true, false, "ok", 2},
      {"nt", "\\\\.\\MtkSys", false, true, "ok", 2},
      {"nt", "\\\\.\\mtkvxd.vxd", true, true, "ok", 2},
      {"9x", "\\\\.\\mtkvxd.vxd", true, false, "ok", 0},
      {"9x", "\\\\.\\MtkSys", true, false, "ok", 2},
      {"9x", "\\\\.\\mtkvxd.vxd", false, false, "ok", 2},
      {"nt", "\\\\.\\MtkSys", true, true, "denied", 5},
      {"9x", "\\\\.\\mtkvxd.vxd", true, false, "missing", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + c.name + " file " + std::to_string(c.file) +
                 " service " + std::to_string(c.service) + " " + c.open);
    // Each case loads a fresh machine, so files and services from earlier cases do not carry over.
    auto machine = Load(std::string("[os]\nfamily = \"") + c.family +
                        "\"\n[kernel_driver]\nopen = \"" + c.open + "\"\n");
    auto& store = machine->simStore();
    if (c.file) {
      // The machine's disk ignores letter case: the drivers folder is there in lower case.
      const auto file = store.hostPath(
          store.systemDirectory() + (c.family[0] == 'n' ? "\\drivers\\mtk.sys" : "\\mtkvxd.vxd"));
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file) << "driver";
    }
    if (c.service) {
      platform::ServiceEntry service;
      service.name = "MTK";
      store.createService(service);
    }
    int error = -1;
    auto channel = machine->kernelDriver().open(c.name, error);
    // A null channel must come with a nonzero error, and an open channel with 0.
    EXPECT_EQ(channel != nullptr, c.error == 0);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(KernelDriverTest, RefusesTheOtherFamilysCodesAndShortRecords) {
  for (const bool nt : {true, false}) {
    auto machine = Load(std::string("[os]\nfamily = \"") + (nt ? "nt" : "9x") + "\"\n");
    auto channel = Open(*machine);
    ASSERT_TRUE(channel);
    std::vector<std::uint8_t> in(16), out(4);
    Put32(in, 0, 0x1F0);
    Put32(in, 4, 0xA0);
    std::uint32_t returned = 0;
    // Sends the other family's select code, then a PCI or port read code that this family lacks,
    // both with a well-formed 16-byte selection of 0x1F0 and 0xA0.
    EXPECT_FALSE(channel->request(nt ? kSelect.x9 : kSelect.nt, in, out, returned));
    EXPECT_FALSE(channel->request(nt ? kPciRead.x9 : kPortRead.nt, in, out, returned));
    // The same record under the family's own code is accepted, so the refusals above come from the
    // code alone.
    EXPECT_TRUE(channel->request(nt ? kSelect.nt : kSelect.x9, in, out, returned));
    // Cutting the record to its first 8 bytes drops the two trailing fields, and the driver must
    // refuse it.
    EXPECT_FALSE(
        channel->request(nt ? kSelect.nt : kSelect.x9, std::span(in).first(8), out, returned));
  }
}

// Drives in slot 0 (by its IDE place), slot 5 (by its kernel slot alone, a channel the port
// space does not have) and slot 3, whose selection never finishes.
constexpr const char* kThreeDrives = R"(
[machine]
clock_scale = 100000.0
[[drive]]
root = 'D:\'
vendor = "FIRST"
product = "WRITER"
revision = "AB12"
power_on_attention = false
ide_base = 0x1F0
ata_multiword_dma = 0x0407
ata_ultra_dma = 0x001F
[[drive]]
root = 'E:\'
vendor = "SECOND"
product = "BURNER 16X"
revision = "CD34"
kernel_slot = 5
kernel_identify_fails = 2
[[drive]]
root = 'F:\'
ide_base = 0x170
ide_device = 1
kernel_select_never_completes = true
)";

// Walks all eight slots. Slots 0 and 5 hold drives of kind 2, whose identity is padded to 8, 16
// and 4 characters. The drive in slot 3 never finishes its selection, so its done word stays 0.
// The remaining slots are empty, finish, and report kind 0.
TEST_F(KernelDriverTest, SelectionFinishesWithTheStatusBlockOfTheSlot) {
  auto machine = Load(kThreeDrives);
  auto channel = Open(*machine);
  ASSERT_TRUE(channel);
  Host host(*channel, true);
  for (int slot = 0; slot < 8; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    ASSERT_EQ(host.select(slot), true);
    const auto block = host.status();
    // The text spans bytes 8 to 35: 8 vendor bytes, 16 product bytes and 4 revision bytes. "FIRST"
    // fills the first 8 with three trailing blanks.
    const std::uint32_t done = Get32(block, 512), kind = Get32(block, 516);
    const std::string text(block.begin() + 8, block.begin() + 36);
    switch (slot) {
      case 0:
        EXPECT_EQ(text, "FIRST   WRITER          AB12");
        EXPECT_EQ(kind, 2u);
        break;
      case 5:
        EXPECT_EQ(text, "SECOND  BURNER 16X      CD34");
        EXPECT_EQ(kind, 2u);
        break;
      case 3:
        EXPECT_EQ(done, 0u);
        break;
      default:
        EXPECT_NE(done, 0u);
        EXPECT_EQ(kind, 0u);
    }
    // The done word is checked for every slot but 3, including the two drive slots.
    if (slot != 3) {
      EXPECT_NE(done, 0u);
    }
  }
  // An address outside the slot table is no selection; the driver keeps what the host sent.
  std::vector<std::uint8_t> odd(16);
  // 0x3F0 is not among kBases, so the address maps to no slot. The request comes back false rather
  // than refused.
  Put32(odd, 0, 0x3F0);
  Put32(odd, 4, 0xA0);
  EXPECT_EQ(host.result(kSelect, odd), false);
  // Slot 1 holds no drive, but the driver still records the selection: base 0x1F0 (1 / 2 = 0),
  // select byte 0xB0 (odd slot) and partner flag 1.
  ASSERT_EQ(host.select(1, 1), true);
  const auto selection = machine->simKernelDriver().lastSelection();
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->base, 0x1F0);
  EXPECT_EQ(selection->selectByte, 0xB0);
  EXPECT_EQ(selection->partnerFlag, 1u);
}

TEST_F(KernelDriverTest, IdentificationCarriesTheDmaModesThatSetTransferModeChanges) {
  auto machine = Load(kThreeDrives);
  auto channel = Open(*machine);
  ASSERT_TRUE(channel);
  Host host(*channel, true);
  // Identification word n is little-endian at bytes 2n and 2n + 1. The test reads word 63 for
  // multiword DMA and word 88 for Ultra DMA. The supported modes sit in the low byte, and the
  // expected values put the selected mode in the high byte.
  auto word = [](const std::vector<std::uint8_t>& id, std::size_t n) {
    return std::uint16_t(id[2 * n] | id[2 * n + 1] << 8);
  };

  ASSERT_EQ(host.select(0), true);
  auto id = host.identify();
  ASSERT_TRUE(id);
  // Before any mode is set, the words equal the drive's ata_multiword_dma and ata_ultra_dma
  // settings.
  EXPECT_EQ(word(*id, 63), 0x0407);
  EXPECT_EQ(word(*id, 88), 0x001F);
  EXPECT_EQ(std::string(id->begin() + 46, id->begin() + 50), "BA21");  // "AB12", swapped pairs
  // Mode values: 0x20 + n multiword DMA, 0x40 + n Ultra DMA; only supported modes are taken.
  struct Step {
    std::uint8_t mode;
    bool accepted;
    std::uint16_t word63, word88;
  };
  // 0x44 selects Ultra DMA 4. Bit 4 lies in the supported byte 0x1F, so word 88 becomes 0x1F |
  // 0x10 << 8 = 0x101F, and word 63 loses its selected byte, becoming 0x0007. 0x45 asks for mode
  // 5, outside 0x1F, so it is refused and the words stay. 0x21 gives 0x0007 | 0x02 << 8 = 0x0207
  // and clears the Ultra selection. 0x23 asks for mode 3, outside 0x07.
  for (const Step& step : {Step{0x44, true, 0x0007, 0x101F}, Step{0x45, false, 0x0007, 0x101F},
                           Step{0x21, true, 0x0207, 0x001F}, Step{0x23, false, 0x0207, 0x001F}}) {
    SCOPED_TRACE(int(step.mode));
    EXPECT_EQ(host.setMode(step.mode), step.accepted);
    id = host.identify();
    ASSERT_TRUE(id);
    EXPECT_EQ(word(*id, 63), step.word63);
    EXPECT_EQ(word(*id, 88), step.word88);
  }
  // The door keeps the last accepted mode, 0x21, because the refused 0x23 did not replace it.
  EXPECT_EQ(machine->simKernelDriver().door(0)->transferMode(), 0x21);

  // The second drive's identification fails twice before it answers; an empty slot never does.
  ASSERT_EQ(host.select(5), true);
  // kernel_identify_fails = 2 in kThreeDrives gives exactly two failures before the third identify
  // answers.
  EXPECT_FALSE(host.identify());
  EXPECT_FALSE(host.identify());
  EXPECT_TRUE(host.identify());
  // Slot 6 is base 0x168 with device 0, where no drive sits. Identify fails there, and the mode
  // request is answered false.
  ASSERT_EQ(host.select(6), true);
  EXPECT_FALSE(host.identify());
  EXPECT_EQ(host.setMode(0x42), false);
}

// Keeps the low byte of each 32-bit draw of an mt19937 seeded with seed. The same size and seed
// therefore give the same bytes on every run. The chip test seeds with the chip size, so each chip
// gets its own image.
std::vector<std::uint8_t> Random(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = std::uint8_t(random());
  return bytes;
}

// Every chip kind and size class: the host erases a byte-program chip, writes every 128-byte
// block with the request of the chip's kind, verifies bytes and reads the whole chip back.
TEST_F(KernelDriverTest, EveryChipKindIsProgrammedAndReadBack) {
  struct Case {
    const char* chip;
    ParallelChipKind kind;
    std::uint32_t size;
  };
  // Five chips of both write kinds, with sizes from 0x10000 to 0x100000 bytes, each run under both
  // families.
  for (const Case& c : {Case{"BF D8", ParallelChipKind::ByteProgram, 0x100000},
                        Case{"DA 46", ParallelChipKind::PageWrite, 0x80000},
                        Case{"37 8C", ParallelChipKind::ByteProgram, 0x40000},
                        Case{"1F D5", ParallelChipKind::PageWrite, 0x20000},
                        Case{"BF 5D", ParallelChipKind::PageWrite, 0x10000}}) {
    SCOPED_TRACE(c.chip);
    for (const bool nt : {true, false}) {
      auto machine = Load(std::string("[machine]\nclock_scale = 1000000.0\n[os]\nfamily = \"") +
                          (nt ? "nt" : "9x") +
                          "\"\n[[drive]]\nroot = 'D:\\'\nide_base = 0x1F0\n"
                          "kernel_flash_chip = \"" +
                          c.chip + "\"\n");
      auto channel = Open(*machine);
      ASSERT_TRUE(channel);
      Host host(*channel, nt);
      // A snapshot of the whole flash before any request. At the end it is compared with the bytes
      // past the chip's size.
      const std::vector<std::uint8_t> before = machine->drive(0).flash();
      ASSERT_EQ(host.select(0), true);
      // Nothing reaches the chip before the drive is prepared.
      EXPECT_FALSE(host.readId(false));
      ASSERT_EQ(host.result(kPrepare), true);
      const auto id = host.readId(false);
      ASSERT_TRUE(id);
      // The chip is looked up by the two ID bytes the driver returned, not by the configured text.
      // The lookup must succeed and give the expected kind and size.
      const ParallelChipRow* row = FindParallelChip((*id)[0], (*id)[1]);
      ASSERT_TRUE(row);
      EXPECT_EQ(row->kind, c.kind);
      EXPECT_EQ(row->size, c.size);

      const bool page = c.kind == ParallelChipKind::PageWrite;
      const auto image = Random(c.size, c.size);
      // A chip refuses the block write of the other kind.
      EXPECT_EQ(host.write(!page, 0, image.data()), false);
      if (!page) {
        // Only byte-program chips are erased before writing. Page-write chips take each 128-byte
        // block as it stands.
        ASSERT_EQ(host.result(kErase), true);
      }
      // Writes every 128-byte block, so a 0x20000-byte chip takes 1024 writes.
      for (std::uint32_t a = 0; a < c.size; a += 128) {
        ASSERT_EQ(host.write(page, a, image.data() + a), true) << a;
      }
      // Checks the first and last bytes of the first block, a byte past the middle, and the chip's
      // last byte, c.size - 1. c.size itself is one past the chip and must fail.
      for (std::uint32_t a : {0u, 127u, c.size / 2 + 5, c.size - 1}) {
        EXPECT_EQ(host.readByte(a), image[a]) << a;
      }
      EXPECT_FALSE(host.readByte(c.size));
      // Reads back in 256-byte blocks, twice the write size, and compares each block with the
      // image at the same offset. The block at c.size lies past the chip and must be refused.
      for (std::uint32_t a = 0; a < c.size; a += 256) {
        const auto block = host.readBlock(a);
        ASSERT_TRUE(block) << a;
        ASSERT_TRUE(std::equal(block->begin(), block->end(), image.begin() + a)) << a;
      }
      EXPECT_FALSE(host.readBlock(c.size));
      // The chip covers the start of the drive's flash; the rest stays as it was.
      const std::vector<std::uint8_t> after = machine->drive(0).flash();
      EXPECT_TRUE(std::equal(image.begin(), image.end(), after.begin()));
      EXPECT_TRUE(std::equal(after.begin() + c.size, after.end(), before.begin() + c.size));
    }
  }
}

TEST_F(KernelDriverTest, AByteProgramChipWrittenWithoutEraseKeepsItsZeros) {
  auto machine = Load(
      "[machine]\nclock_scale = 100000.0\n[[drive]]\nroot = 'D:\\'\n"
      "ide_base = 0x1F0\nkernel_flash_chip = \"20 EF\"\n");
  auto channel = Open(*machine);
  ASSERT_TRUE(channel);
  Host host(*channel, true);
  ASSERT_EQ(host.select(0), true);
  ASSERT_EQ(host.result(kPrepare), true);
  std::vector<std::uint8_t> ones(128, 0xFF), pattern(128, 0x5A);
  ASSERT_EQ(host.result(kErase), true);
  ASSERT_EQ(host.write(false, 0, pattern.data()), true);
  ASSERT_EQ(host.write(false, 0, ones.data()), true);  // programming cannot set bits again
  // The second write of 0xFF leaves 0x5A, because 0x5A AND 0xFF is still 0x5A.
  EXPECT_EQ(host.readByte(0), 0x5A);
  // The erase takes its time on the machine clock, and a block write its own.
  const auto start = machine->clock().now();
  ASSERT_EQ(host.result(kErase), true);
  // Measured on the machine's clock: the erase must advance it by at least 100 ms.
  EXPECT_GE(machine->clock().now() - start, std::chrono::milliseconds(100));
  // After the erase the byte reads 0xFF again, the value a freshly erased byte-program chip starts
  // from.
  EXPECT_EQ(host.readByte(0), 0xFF);
}

TEST_F(KernelDriverTest, ChipAndDriveFaults) {
  auto machine = Load(R"(
[machine]
clock_scale = 100000.0
[[drive]]
root = 'D:\'
ide_base = 0x1F0
kernel_flash_chip = "DA 46"
kernel_id_on_retry = true
kernel_write_fails = 3
kernel_bad_byte = 0x81
kernel_reset_fails = 2
[[drive]]
root = 'E:\'
ide_base = 0x1F0
ide_device = 1
kernel_flash_chip = "12 34"
kernel_erase_fails = -1
kernel_write_fails = -1
)");
  auto channel = Open(*machine);
  ASSERT_TRUE(channel);
  Host host(*channel, true);
  // All zeros, so the write at 128 clears bytes 0x80 to 0xFF. The bad cell at 0x81 then stands out
  // by reading 0x01 instead of 0x00.
  const std::vector<std::uint8_t> block(128, 0x00);

  ASSERT_EQ(host.select(0), true);
  ASSERT_EQ(host.result(kPrepare), true);
  // Known only to the retried identification.
  EXPECT_EQ(host.readId(false), (std::array<std::uint8_t, 2>{0xFF, 0xFF}));
  EXPECT_EQ(host.readId(true), (std::array<std::uint8_t, 2>{0xDA, 0x46}));
  // Three writes fail, the fourth goes through.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host.write(true, 128, block.data()), false);
  EXPECT_EQ(host.write(true, 128, block.data()), true);
  // The weak cell reads back wrong every time, in blocks too; its neighbours do not.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(host.readByte(0x81), 0x01);
  EXPECT_EQ(host.readByte(0x80), 0x00);
  EXPECT_EQ((*host.readBlock(0))[0x81], 0x01);
  // Two resets fail, the third restarts the drive and ends the flash preparation.
  EXPECT_EQ(host.result(kReset), false);
  EXPECT_EQ(host.result(kReset), false);
  EXPECT_EQ(host.result(kReset), true);
  // With preparation ended, the chip is out of reach again, just as it was before kPrepare, so the
  // byte read fails.
  EXPECT_FALSE(host.readByte(0));

  // Same base, device 1: this is slot 1, selected with the partner flag set.
  ASSERT_EQ(host.select(1, 1), true);
  ASSERT_EQ(host.result(kPrepare), true);
  // IDs no part has, both times; erases and writes never succeed.
  EXPECT_EQ(host.readId(false), (std::array<std::uint8_t, 2>{0x12, 0x34}));
  EXPECT_EQ(host.readId(true), (std::array<std::uint8_t, 2>{0x12, 0x34}));
  // kernel_erase_fails and kernel_write_fails of -1 keep every try failing, and twenty rounds show
  // that no count runs out.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(host.result(kErase), false);
    EXPECT_EQ(host.write(false, 0, block.data()), false);
  }
}

// What the driver wrote into the flash is what the drive runs after its reset: every door
// reports the new revision.
TEST_F(KernelDriverTest, AFlashThroughTheDriverShowsThroughThePassThroughAfterTheReset) {
  auto machine = Load(R"(
[machine]
clock_scale = 1000000.0
[[drive]]
root = 'D:\'
flash_size = 524288
revision = "OLD1"
power_on_attention = false
kernel_slot = 6
)");
  auto channel = Open(*machine);
  ASSERT_TRUE(channel);
  Host host(*channel, true);
  FirmwareSpec spec;
  // A firmware image of the drive's flash_size, 524288 bytes, carrying the revision "NEW2" that
  // must later show through both the driver and the pass-through.
  spec.size = 524288;
  spec.identity = {"DVDRW", "18X18X12X", "NEW2", ""};
  const std::vector<std::uint8_t> image = BuildFirmware(spec);

  ASSERT_EQ(host.select(6), true);
  ASSERT_EQ(host.result(kPrepare), true);
  // The machine file names no chip for this drive, so the test reads the ID and takes the write
  // kind from the chip table, erasing only for a byte-program part.
  const auto id = host.readId(false);
  ASSERT_TRUE(id);
  const ParallelChipRow* row = FindParallelChip((*id)[0], (*id)[1]);
  ASSERT_TRUE(row);
  const bool page = row->kind == ParallelChipKind::PageWrite;
  if (!page) {
    ASSERT_EQ(host.result(kErase), true);
  }
  for (std::uint32_t a = 0; a < image.size(); a += 128) {
    ASSERT_EQ(host.write(page, a, image.data() + a), true);
  }
  // Until the reset the drive runs its old firmware.
  EXPECT_EQ(machine->drive(0).identity().revision, "OLD1");
  ASSERT_EQ(host.result(kReset), true);
  // After the reset the door takes a mode again, and door 6 keeps 0x42.
  EXPECT_EQ(host.setMode(0x42), true);
  EXPECT_EQ(machine->simKernelDriver().door(6)->transferMode(), 0x42);

  ASSERT_EQ(host.select(6), true);
  const auto block = host.status();
  // Bytes 32 to 35 are the revision field: 8 vendor bytes start at 8, followed by 16 product
  // bytes.
  EXPECT_EQ(std::string(block.begin() + 32, block.begin() + 36), "NEW2");
  auto opened = machine->opticalDrives().open("D:\\");
  ASSERT_TRUE(opened.handle);
  platform::ScsiCommand inquiry;
  // A 6-byte SCSI INQUIRY with an allocation length of 36. Standard inquiry data carries the
  // product revision at bytes 32 to 35.
  inquiry.cdb = {0x12, 0, 0, 0, 36, 0};
  inquiry.cdbLength = 6;
  inquiry.direction = platform::DataDirection::In;
  std::vector<std::uint8_t> answer(36);
  inquiry.data = answer;
  inquiry.timeoutSeconds = 5;
  const auto outcome = opened.handle->execute(inquiry);
  ASSERT_TRUE(outcome.transportOk);
  EXPECT_EQ(std::string(answer.begin() + 32, answer.end()), "NEW2");
}

// The CD-ROM devices leave the system when the 9x driver takes them and come back with the
// drive's reset.
TEST_F(KernelDriverTest, StoppedCdromDevicesComeBackWithTheReset) {
  auto machine = Load(R"(
[machine]
clock_scale = 100000.0
[os]
family = "9x"
[[drive]]
root = 'D:\'
ide_base = 0x170
[[drive]]
root = 'E:\'
)");
  auto channel = Open(*machine);
  ASSERT_TRUE(channel);
  Host host(*channel, false);
  auto letters = [&] {
    return machine->opticalDrives().logicalDriveRoots().value_or(std::vector<std::string>{});
  };
  ASSERT_EQ(letters(), (std::vector<std::string>{"D:\\", "E:\\"}));
  std::uint32_t returned = 0;
  // The stop request has no record in either direction. Afterwards no drive letter is listed, and
  // opening D: gives no handle.
  ASSERT_TRUE(channel->request(kStopCdrom.x9, {}, {}, returned));
  EXPECT_TRUE(letters().empty());
  EXPECT_FALSE(machine->opticalDrives().open("D:\\").handle);
  // The driver still reaches the drive.
  ASSERT_EQ(host.select(2), true);
  EXPECT_EQ(Get32(host.status(), 516), 2u);
  // One reset brings back both letters, including E:, which has no ide_base.
  ASSERT_EQ(host.result(kReset), true);
  EXPECT_EQ(letters(), (std::vector<std::string>{"D:\\", "E:\\"}));
}

TEST_F(KernelDriverTest, PciConfigurationSpaceThroughEitherFamilyKeepsItsStateInTheSandbox) {
  for (const bool nt : {true, false}) {
    SCOPED_TRACE(nt ? "nt" : "9x");
    const auto sandbox = std::filesystem::path(::testing::TempDir()) /
                         (std::string("kdriver-pci-") + (nt ? "nt" : "9x"));
    // Removing the sandbox first keeps state left by an earlier run from supplying the values read
    // below.
    std::filesystem::remove_all(sandbox);
    const auto file = Write(std::string("[os]\nfamily = \"") + (nt ? "nt" : "9x") +
                            "\"\n[store]\nsandbox = '" + sandbox.string() +
                            "'\n[pci]\nhost_bridge = 0x06301039\nide_function = 0x80000100\n"
                            "ide_id = 0x55131039\nide_timing_primary = 0x11223344\n"
                            "ide_timing_secondary = 0x55667788\n");
    {
      // The inner scope ends this machine before the same file is loaded again. The test expects
      // the register value written through the driver to appear in the new machine.
      auto machine = LoadSimulatedMachine(file);
      auto channel = Open(*machine);
      ASSERT_TRUE(channel);
      Host host(*channel, nt);
      // 0x80000000 is bus 0, device 0, function 0, register 0 in the PCI address layout. Its low
      // 16 bits come from host_bridge.
      EXPECT_EQ(host.pciRead(0x80000000) & 0xFFFF, 0x1039u);
      EXPECT_EQ(host.pciRead(0x80000100), 0x55131039u);
      // 0x80000900 is device 1, function 1, which the file leaves empty, so it reads as all ones.
      EXPECT_EQ(host.pciRead(0x80000900), 0xFFFFFFFFu);  // no function there
      // 0x80000140 is register 0x40 of the IDE function at 0x80000100, and 0x144 is the next
      // dword. They start as ide_timing_primary and ide_timing_secondary.
      EXPECT_EQ(host.pciRead(0x80000140), 0x11223344u);
      EXPECT_EQ(host.pciRead(0x80000144), 0x55667788u);
      host.pciWrite(0x80000140, 0x11220503);
      host.pciWrite(0x80000100, 0x12345678);  // identifiers are read-only
      host.pciWrite(0x80000940, 1);           // nobody there
      // Only the timing write took effect. The identifier write and the write to the absent
      // function leave the reads unchanged.
      EXPECT_EQ(host.pciRead(0x80000140), 0x11220503u);
      EXPECT_EQ(host.pciRead(0x80000100), 0x55131039u);
      EXPECT_EQ(host.pciRead(0x80000940), 0xFFFFFFFFu);
    }
    // After the run the register keeps its final value for whoever looks at the machine.
    auto again = LoadSimulatedMachine(file);
    EXPECT_EQ(again->simPci().read(0x80000140), 0x11220503u);
    EXPECT_EQ(again->simPci().read(0x80000144), 0x55667788u);
  }
  // Without a [pci] table the chipset is not SiS at all.
  auto plain = Load("");
  EXPECT_NE(plain->simPci().read(0x80000000) & 0xFFFF, 0x1039u);
}

TEST_F(KernelDriverTest, BadKernelKeysAreReported) {
  struct Case {
    const char* text;
    const char* message;
  };
  // 0x170 with device 0 is slot 2, so kernel_slot 0 conflicts. Two drives may not share slot 4. 8
  // is past the last slot, 7. "BFD8" lacks the blank between its two bytes. -2 is refused, while
  // -1 is accepted elsewhere. ide_function must name register 0, and 0x80000000 is refused as
  // well.
  const Case cases[] = {
      {"[[drive]]\nroot = 'D:\\'\nide_base = 0x170\nkernel_slot = 0\n",
       "kernel_slot\" is not the slot of the drive's ide_base and ide_device (2)"},
      {"[[drive]]\nroot = 'D:\\'\nkernel_slot = 4\n[[drive]]\nroot = 'E:\\'\nkernel_slot = 4\n",
       "is already the kernel slot of drive"},
      {"[[drive]]\nroot = 'D:\\'\nkernel_slot = 8\n", "kernel_slot"},
      {"[[drive]]\nroot = 'D:\\'\nflash_size = 524288\nkernel_flash_chip = \"BF D8\"\n",
       "larger than the drive's flash_size"},
      {"[[drive]]\nroot = 'D:\\'\nkernel_flash_chip = \"BFD8\"\n", "two hexadecimal bytes"},
      {"[[drive]]\nroot = 'D:\\'\nkernel_flash_chip = \"1F 03\"\nkernel_bad_byte = 0x10000\n",
       "lies past the kernel flash chip"},
      {"[[drive]]\nroot = 'D:\\'\nkernel_write_fails = -2\n", "kernel_write_fails"},
      {"[kernel_driver]\nopen = \"sometimes\"\n", "open"},
      {"[pci]\nide_function = 0x80000140\n", "must name register 0 of a function"},
      {"[pci]\nide_function = 0x80000000\n", "ide_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // Only the file is loaded, not a machine. Each case must throw a MachineFileError whose
      // message contains its text.
      LoadMachineFile(Write(c.text));
      ADD_FAILURE() << "no error";
    } catch (const MachineFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace zelkor::sim
