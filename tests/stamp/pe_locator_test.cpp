// The PE side of the stamping tool: the locator on a minimal PE32 image and on hostile variants
// of it, and stamp and show on a PE file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "area_locator.h"
#include "byte_source.h"
#include "pe_image.h"
#include "stamp_error.h"
#include "stamp_fixture.h"

namespace zelkor::stamp {
namespace {

using testing::PeImage;
using testing::StampedFile;
using testing::StampTest;
using testing::ToolRun;
namespace fs = std::filesystem;

// The file in memory, failing the test on any read outside it: a refusal must come from the
// checks, never from reading past the end.
class CheckedBytes final : public ByteSource {
 public:
  // Holds a reference, so the vector must outlive this object. A temporary CheckedBytes passed to
  // LocateStampedArea lives through that call.
  explicit CheckedBytes(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void read(std::uint64_t offset, std::span<std::uint8_t> into) const override {
    // Compares without adding offset and length, so a spoilt header cannot make the check wrap
    // around. Offset 0xFFFFFF00 fails the first test before any subtraction.
    if (offset > bytes_.size() || into.size() > bytes_.size() - offset) {
      ADD_FAILURE() << "read of " << into.size() << " bytes at " << offset << " in a file of "
                    << bytes_.size();
      // Leaves the buffer unfilled, since the test has already failed.
      return;
    }
    MemoryBytes(bytes_).read(offset, into);
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

// Writes a 32-bit value little-endian, the byte order of PE header fields.
void Put32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

TEST(LocatePeStampedArea, FindsTheSectionAndTellsTheFormat) {
  const PeImage pe;
  const std::vector<std::uint8_t> file = pe.bytes();
  // The default image puts the stamped-area section second, with its raw data at 0x600.
  const StampedAreaLocation found = LocateStampedArea(CheckedBytes(file));
  EXPECT_EQ(found.format, ExecutableFormat::Pe);
  EXPECT_EQ(found.offset, pe.sections[1].rawPointer);

  // The linker may place it anywhere among the sections and pad its raw size.
  PeImage moved;
  // Moves the area section to 0x400 with 0x200 of extra raw padding, puts the code section after
  // it, and swaps their headers so the area comes first in the table.
  moved.sections[1].rawPointer = 0x400;
  moved.sections[1].rawSize += PeImage::kFileAlignment;
  moved.sections[0].rawPointer = 0x400 + moved.sections[1].rawSize;
  std::swap(moved.sections[0], moved.sections[1]);
  EXPECT_EQ(LocateStampedArea(CheckedBytes(moved.bytes())).offset, 0x400u);

  // The same function on the built ELF target reports the ELF format.
  EXPECT_EQ(LocateStampedArea(ReadWholeFile(STAMP_TARGET_PATH)).format, ExecutableFormat::Elf);
}

TEST(LocatePeStampedArea, RefusesHostileAndForeignFiles) {
  using Edit = std::function<void(PeImage&, std::vector<std::uint8_t>&)>;
  // image edits PeImage fields and rebuilds the file, for damage the builder can express. bytes
  // builds the default file and then patches raw bytes, for damage it cannot.
  auto image = [](std::function<void(PeImage&)> edit) -> Edit {
    return [edit](PeImage& pe, std::vector<std::uint8_t>& file) {
      edit(pe);
      file = pe.bytes();
    };
  };
  auto bytes = [](std::function<void(const PeImage&, std::vector<std::uint8_t>&)> edit) -> Edit {
    return [edit](PeImage& pe, std::vector<std::uint8_t>& file) {
      file = pe.bytes();
      edit(pe, file);
    };
  };
  // Close to the 32-bit maximum, so adding any sizeable 32-bit offset or size to it overflows 32
  // bits.
  const std::uint32_t huge = 0xFFFFFF00;
  const struct {
    const char* what;
    Edit edit;
    std::string message;
  } cases[] = {
      {"MZ and nothing more", bytes([](auto&, auto& f) { f.resize(3); }), "neither ELF nor PE"},
      {"only the DOS header", bytes([](auto&, auto& f) { f.resize(0x40); }),
       "not a complete PE file"},
      {"e_lfanew beyond the file", bytes([&](auto&, auto& f) { Put32(f, 0x3C, huge); }),
       "not a complete PE file"},
      {"a DOS program", bytes([](auto& pe, auto& f) { f[pe.lfanew] = 'N'; }),
       "DOS program without a PE header"},
      {"cut inside the section table",
       bytes([](auto& pe, auto& f) { f.resize(pe.sectionTable() + 40 + 8); }),
       "not a complete PE file"},
      {"more sections than the file holds", bytes([](auto& pe, auto& f) {
         // Sets the section count to 0xFFFF at bytes 2-3 of the COFF header (lfanew + 6), while
         // the file is cut to 0x1000, far short of 65535 * 40 bytes of section headers.
         f[pe.lfanew + 6] = f[pe.lfanew + 7] = 0xFF;
         f.resize(0x1000);
       }),
       "not a complete PE file"},
      {"x86-64", image([](auto& pe) { pe.machine = 0x8664; }), "another machine (0x8664, x86-64)"},
      {"ARM", image([](auto& pe) { pe.machine = 0x01C4; }), "another machine (0x1C4)"},
      {"PE32+", image([](auto& pe) { pe.magic = 0x020B; }), "64-bit (PE32+)"},
      {"a ROM image", image([](auto& pe) { pe.magic = 0x0107; }), "damaged PE optional header"},
      {"optional header too short", image([](auto& pe) { pe.optionalSize = 64; }),
       "damaged PE optional header"},
      {"a DLL", image([](auto& pe) { pe.fileCharacteristics |= 0x2000; }), "not an executable"},
      {"an unlinked image", image([](auto& pe) { pe.fileCharacteristics = 0x0100; }),
       "not an executable"},
      {"signed", image([](auto& pe) { pe.certificateSize = 0x800; }), "is a signed PE executable"},
      {"no sections", image([](auto& pe) { pe.sections.clear(); }), "has no sections"},
      {"no section of that name", image([](auto& pe) { pe.sections[1].name = ".data"; }),
       "no section .zelkor); it is not a zelkor executable"},
      {"two of them", image([](auto& pe) {
         // A second copy of the area section, shifted one padded area size further, so both fit in
         // the file and only their count is wrong.
         pe.sections.push_back(pe.sections[1]);
         pe.sections[2].rawPointer += PeImage::kAreaRawSize;
       }),
       "more than one stamped-area section"},
      {"uninitialised (bss)", image([](auto& pe) {
         // Uninitialised-data characteristics and no raw bytes, as a bss section has.
         pe.sections[1].characteristics = 0xC0000080;
         pe.sections[1].rawSize = 0;
       }),
       "wrong kind or size"},
      {"read-only", image([](auto& pe) { pe.sections[1].characteristics = 0x40000040; }),
       "wrong kind or size"},
      {"virtual size short of the area",
       image([](auto& pe) { pe.sections[1].virtualSize = image::kAreaSize - 1; }),
       "wrong kind or size"},
      {"raw size short of the area",
       image([](auto& pe) { pe.sections[1].rawSize = image::kAreaSize - 0x200; }),
       "wrong kind or size"},
      {"raw data cut short", bytes([](auto&, auto& f) { f.pop_back(); }),
       "the stamped-area section lies past its end"},
      {"raw data pointer beyond the file",
       bytes([&](auto& pe, auto& f) { Put32(f, pe.sectionTable() + 40 + 20, huge); }),
       "the stamped-area section lies past its end"},
      {"raw size beyond the file",
       bytes([&](auto& pe, auto& f) { Put32(f, pe.sectionTable() + 40 + 16, huge); }),
       "the stamped-area section lies past its end"},
      {"a key text spoilt",
       bytes([](auto& pe, auto& f) { f[pe.sections[1].rawPointer + 1852] = 'b'; }),
       "the key text \"BIN_START1=\" is not at offset 1852"},
  };
  // Each case starts from a default PeImage, so its one edit is the only difference. The refusal
  // must come from the checks, and its message must contain the expected text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PeImage pe;
    std::vector<std::uint8_t> file;
    c.edit(pe, file);
    try {
      LocateStampedArea(CheckedBytes(file));
      ADD_FAILURE() << "accepted; expected: " << c.message;
    } catch (const StampRefusal& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(c.message), std::string::npos) << refusal.what();
    }
  }
}

// Stamps the default PeImage through the tool and checks that only the area changes, shows the
// result as text and JSON, then has an x86-64 image refused.
TEST_F(StampTest, PeExecutablesStampAndShowLikeElfOnes) {
  const std::vector<std::uint8_t> before = PeImage().bytes();
  const fs::path input = write("zelkor.exe", before);
  const fs::path output = dir_ / "zelkor-DU34.exe";
  const ToolRun stamped =
      run({"stamp", input.string(), "-o", output.string(), "--title",
           "Flash Program for TEST-DRIVE 24X", "--image", "1=" + firmware("fw.bin").string(),
           "--key-file", write("keys", std::vector<std::uint8_t>(4096, 0x5A)).string()});
  ASSERT_EQ(stamped.exitCode, 0) << stamped.errors;

  // The area changed and nothing else: headers, other sections and padding are as they were.
  const std::vector<std::uint8_t> after = ReadWholeFile(output);
  // Stamping keeps the file size. The bytes before the area's raw pointer and after its kAreaSize
  // bytes must match the input.
  ASSERT_EQ(after.size(), before.size());
  const std::size_t area = PeImage().sections[1].rawPointer;
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + std::ptrdiff_t(area), after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + std::ptrdiff_t(area + image::kAreaSize), before.end(),
                         after.begin() + std::ptrdiff_t(area + image::kAreaSize)));

  const StampedFile out(output);
  // The area is found at the section's raw pointer, 0x600. It holds the title, the revision of
  // image 1, and the key file's first byte 0x5A.
  EXPECT_EQ(out.offset(), area);
  EXPECT_EQ(out.area().text(image::field::kTitle), "Flash Program for TEST-DRIVE 24X");
  EXPECT_EQ(out.area().text(image::ImageRevisionField(1)), "DU34");
  EXPECT_EQ(out.area().keyBlock(1)[0], 0x5A);

  const ToolRun shown = run({"show", output.string()});
  ASSERT_EQ(shown.exitCode, 0) << shown.errors;
  // The text output gives that offset in hex and names the format.
  EXPECT_NE(shown.output.find("at file offset 0x600 of the PE executable"), std::string::npos)
      << shown.output;
  EXPECT_NE(shown.output.find("Flash Program for TEST-DRIVE 24X"), std::string::npos);
  const ToolRun json = run({"show", "--json", output.string()});
  EXPECT_NE(json.output.find("\"executable_format\": \"PE\""), std::string::npos) << json.output;

  // A refusal names the file and says what is wrong with it as a PE file.
  PeImage x64;
  x64.machine = 0x8664;
  // A machine of 0x8664 makes stamp exit with 1, print an error naming the input file and the PE
  // problem, and write no output file.
  const ToolRun refused =
      run({"stamp", write("x64.exe", x64.bytes()).string(), "-o", (dir_ / "no").string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.errors.find("x64.exe\" is a PE executable for another machine"),
            std::string::npos)
      << refused.errors;
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

}  // namespace
}  // namespace zelkor::stamp
