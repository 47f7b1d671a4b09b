// The driver's request table, the kernel chip table and the carried driver files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kdriver/driver_requests.h"
#include "kdriver/kernel_driver_files.h"
#include "kdriver/kernel_flash_chips.h"

namespace zelkor::kdriver {
namespace {

// Each row pins one request's NT code, 9x code and input and output record sizes; a zero in a code
// column is what CodeOf must return for that family, as for PortRead's 9x code or PciRead's NT
// code.
TEST(RequestTable, CodesAndRecordSizesPerFamily) {
  struct Row {
    Request request;
    std::uint32_t nt;
    std::uint32_t vxd;
    std::uint16_t in;
    std::uint16_t out;
  };
  const Row rows[] = {
      {Request::PortRead, 0x95002400, 0, 16, 4},
      {Request::PortWrite, 0x95002404, 0, 16, 4},
      {Request::PciRead, 0, 0x1000, 8, 8},
      {Request::PciWrite, 0, 0x1001, 8, 0},
      {Request::StopCdrom, 0, 0x1003, 0, 0},
      {Request::SelectDrive, 0x95002414, 0x1009, 16, 4},
      {Request::ReadFlashByte, 0x9500241C, 0x100A, 16, 16},
      {Request::WritePage, 0x95002424, 0x1006, 140, 4},
      {Request::ReadId, 0x95002428, 0x100B, 16, 16},
      {Request::Erase, 0x9500242C, 0x100C, 0, 4},
      {Request::Reset, 0x95002434, 0x100F, 0, 4},
      {Request::Prepare, 0x95002438, 0x100E, 0, 4},
      {Request::Identify, 0x9500243C, 0x1010, 520, 520},
      {Request::SetTransferMode, 0x95002440, 0x1011, 520, 4},
      {Request::WriteBytes, 0x95002444, 0x1012, 140, 4},
      {Request::PollStatus, 0x95002448, 0x1013, 520, 520},
      {Request::ReadBlock, 0x9500245C, 0x1018, 140, 256},
  };
  // The row count must equal kRequests.size(), so a request added to or dropped from the table
  // fails here until this list matches it.
  ASSERT_EQ(std::size(rows), kRequests.size());
  for (const Row& row : rows) {
    const RequestInfo& info = InfoOf(row.request);
    SCOPED_TRACE(std::string(info.name));
    // CodeOf's second argument picks the family: true gives the NT code and false the 9x code.
    EXPECT_EQ(CodeOf(row.request, true), row.nt);
    EXPECT_EQ(CodeOf(row.request, false), row.vxd);
    EXPECT_EQ(info.inSize, row.in);
    EXPECT_EQ(info.outSize, row.out);
  }
}

// A block record is 140 bytes, the in size of WritePage, WriteBytes and ReadBlock: the address
// word at 0, a zero word at 4, the 128 data bytes at 8 to 135 and the trailing word at 136.
TEST(RequestTable, BlockRecordLayout) {
  std::array<std::uint8_t, 128> data{};
  // Data bytes run 1 to 128 so that record[8] == 1 and record[135] == 128 pin both ends of the
  // copy; all-zero data would hide a copy shifted by one byte.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i + 1);
  const auto record = BlockRecord(0x12345680, data, 0xCAFEF00D);
  EXPECT_EQ(WordAt(record, 0), 0x12345680u);
  EXPECT_EQ(WordAt(record, 4), 0u);
  EXPECT_EQ(record[8], 1);
  EXPECT_EQ(record[135], 128);
  EXPECT_EQ(WordAt(record, 136), 0xCAFEF00Du);
  // 0xCAFEF00D stored low byte first puts 0x0D at offset 136, so WordAt reads little-endian words.
  EXPECT_EQ(record[136], 0x0D);  // low byte first
}

// Succeeded judges each request by its own bytes of the output record: an all-zero record fails
// SelectDrive, ReadId and Identify but passes PollStatus.
TEST(RequestTable, SuccessConventions) {
  std::array<std::uint8_t, 520> out{};
  EXPECT_FALSE(Succeeded(InfoOf(Request::SelectDrive), std::span(out).first(4)));
  EXPECT_FALSE(Succeeded(InfoOf(Request::ReadId), std::span(out).first(16)));
  EXPECT_FALSE(Succeeded(InfoOf(Request::Identify), out));
  EXPECT_TRUE(Succeeded(InfoOf(Request::PollStatus), out));
  out[0] = 1;
  EXPECT_TRUE(Succeeded(InfoOf(Request::SelectDrive), std::span(out).first(4)));
  // With only byte 0 set, SelectDrive passes but ReadId still fails; ReadId passes once byte 12 is
  // also set, and Identify passes once bytes 0, 12 and 512 are all set.
  EXPECT_FALSE(Succeeded(InfoOf(Request::ReadId), std::span(out).first(16)));
  out[12] = 1;
  out[512] = 1;
  EXPECT_TRUE(Succeeded(InfoOf(Request::ReadId), std::span(out).first(16)));
  EXPECT_TRUE(Succeeded(InfoOf(Request::Identify), out));
}

// The whole table as manufacturer/device, kind and size, in row order.
TEST(KernelFlashChips, TableIsPinned) {
  // Each row prints as manufacturer/device in two-digit hex, then kind, then size in hex; the
  // order is part of the pin, since 7F/AF appears twice (rows 9 and 28) and FF/FF is the last of
  // the 70 rows.
  const std::string expected =
      "BF/D8 1 0x100000; 20/EF 1 0x80000; 37/34 1 0x80000; 37/B5 1 0x80000; 37/86 1 0x80000; "
      "1F/13 1 0x80000; 1C/04 1 0x80000; 7F/AE 1 0x80000; 7F/AF 1 0x80000; C2/B6 1 0x80000; "
      "C2/B5 1 0x80000; C2/4F 1 0x80000; C2/A4 1 0x80000; BF/D7 1 0x80000; BF/B7 1 0x80000; "
      "BF/87 1 0x80000; DA/46 0 0x80000; 37/8C 1 0x40000; 37/0D 1 0x40000; 1F/07 1 0x40000; "
      "1F/08 1 0x40000; 8C/00 1 0x40000; 1C/92 1 0x40000; 1C/97 1 0x40000; AD/B0 1 0x40000; "
      "7F/A1 1 0x40000; 7F/A2 1 0x40000; 7F/AF 1 0x40000; 40/02 1 0x40000; 40/A2 1 0x40000; "
      "C2/B0 1 0x40000; C2/34 1 0x40000; 9D/1D 1 0x40000; BF/B6 1 0x40000; BF/D6 1 0x40000; "
      "DA/0B 1 0x40000; DA/45 0 0x40000; DA/B5 1 0x40000; 01/20 1 0x20000; 01/ED 1 0x20000; "
      "01/6D 1 0x20000; 9D/1C 1 0x20000; 37/A1 1 0x20000; 37/4C 1 0x20000; 1F/D5 0 0x20000; "
      "1F/05 1 0x20000; 1F/04 1 0x20000; 40/01 1 0x20000; 40/A1 1 0x20000; C2/18 1 0x20000; "
      "C2/19 1 0x20000; BF/01 1 0x20000; BF/07 0 0x20000; BF/D5 1 0x20000; BF/B5 1 0x20000; "
      "7F/A0 1 0x20000; 7F/A3 1 0x20000; DA/C1 0 0x20000; DA/06 0 0x20000; DA/A1 1 0x20000; "
      "20/20 1 0x20000; 1F/03 1 0x10000; 1F/5D 0 0x10000; 1F/3D 0 0x10000; C2/17 1 0x10000; "
      "BF/5D 0 0x10000; BF/B4 1 0x10000; BF/D4 1 0x10000; DA/C8 0 0x10000; FF/FF 0 0x80000";
  std::ostringstream actual;
  // std::uppercase gives "BF" rather than "bf", and the hand-written "0" pads values below 16
  // because no field width is set, so 0x01 prints as "01".
  actual << std::uppercase << std::hex;
  bool first = true;
  for (const KernelFlashChip& chip : KernelFlashChips()) {
    if (!first) actual << "; ";
    first = false;
    // The int() casts make the fields print as numbers even where they are character-sized types.
    actual << (chip.manufacturer < 16 ? "0" : "") << int(chip.manufacturer) << "/"
           << (chip.device < 16 ? "0" : "") << int(chip.device) << " " << int(chip.kind) << " 0x"
           << chip.size;
    // Every row, including the final FF/FF one, must carry a name.
    EXPECT_NE(chip.name, nullptr);
  }
  EXPECT_EQ(actual.str(), expected);
}

// The lookup answers with a 1-based row number and 0 for no match: BF/D8 is row 1, 7F/AF stops at
// row 9, DA/C8 is row 69, and FF/FF, although it is row 70, gives 0 like an unknown pair.
TEST(KernelFlashChips, LookupTakesTheFirstRowAndNeverTheUnrecognisedOne) {
  EXPECT_EQ(FindKernelFlashChip(0xBF, 0xD8), 1);
  EXPECT_EQ(FindKernelFlashChip(0x7F, 0xAF), 9);  // not row 28
  EXPECT_EQ(FindKernelFlashChip(0xDA, 0xC8), 69);
  EXPECT_EQ(FindKernelFlashChip(0xFF, 0xFF), 0);
  EXPECT_EQ(FindKernelFlashChip(0x12, 0x34), 0);
}

// The NT block's size shows up again in the install test, where the copy left in TEMP must be
// 17536 bytes.
TEST(KernelDriverFiles, BlocksHaveTheDriversSizes) {
  EXPECT_EQ(NtDriverBlock().size(), 17536u);
  EXPECT_EQ(VxdDriverBlock().size(), 23692u);
}

}  // namespace
}  // namespace zelkor::kdriver
