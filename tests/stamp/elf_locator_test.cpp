/*
 * Checks LocateStampedArea on a real built executable read from STAMP_TARGET_PATH, and on copies
 * spoilt one way each. ExpectRefused passes only if the call throws a StampRefusal whose message
 * contains the given text; acceptance counts as a failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "area_locator.h"
#include "file_io.h"
#include "image/stamped_layout.h"
#include "stamp_error.h"

namespace zelkor::stamp {
namespace {

std::vector<std::uint8_t> Target() {
  return ReadWholeFile(STAMP_TARGET_PATH);
}

void ExpectRefused(const std::vector<std::uint8_t>& file, const std::string& message) {
  try {
    LocateStampedArea(file);
    ADD_FAILURE() << "accepted; expected: " << message;
  } catch (const StampRefusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find(message), std::string::npos) << refusal.what();
  }
}

TEST(LocateStampedArea, FindsTheSectionOfABuild) {
  const std::vector<std::uint8_t> file = Target();
  const std::size_t offset = LocateStampedArea(file).offset;
  EXPECT_EQ(offset % 64, 0u);
  // The area starts 64-byte aligned, with its PARA_OPT= key text at offset 1810 within it.
  const std::string options(reinterpret_cast<const char*>(file.data() + offset + 1810), 9);
  EXPECT_EQ(options, "PARA_OPT=");
}

TEST(LocateStampedArea, RefusesEverythingElse) {
  ExpectRefused({'#', '!', '/', 'b', 'i', 'n'}, "neither ELF nor PE");
  ExpectRefused(ReadWholeFile(SAMPLEFW_TOOL_PATH), "not a zelkor executable");

  std::vector<std::uint8_t> relocatable = Target();
  relocatable[0x10] = 1;  // e_type: an object file carries the section too, but is no program
  relocatable[0x11] = 0;
  ExpectRefused(relocatable, "not an executable");

  std::vector<std::uint8_t> truncated = Target();
  truncated.resize(truncated.size() / 2);
  // An empty message matches any refusal, since find("") returns position 0.
  ExpectRefused(truncated, "");  // headers or the area lie past the end

  for (const image::KeyText& key : image::kKeyTexts) {
    std::vector<std::uint8_t> damaged = Target();
    // Flips bit 0x20 of the first byte of each key text in turn; each copy must be refused naming
    // that text.
    damaged[LocateStampedArea(damaged).offset + key.offset] ^= 0x20;
    ExpectRefused(damaged, "the key text \"" + std::string(key.text) + "\"");
  }
}

}  // namespace
}  // namespace zelkor::stamp
