// Reading a whole flash for a backup: the size is found from the banks the drive answers, every
// byte arrives in order, and a read that fails for any other reason than "beyond the flash"
// gives no copy at all.
#include <gtest/gtest.h>

#include <random>

#include "tests/atapi/atapi_test_support.h"

namespace zelkor::testing {
namespace {

TEST(FlashReading, CopiesFlashesOfEverySizeWhole) {
  // Powers of two and sizes between them, where the halving has to find the end.
  for (const std::size_t size : {0x10000u, 0x30000u, 0x50000u, 0x110000u, 0x200000u}) {
    SCOPED_TRACE(size);
    sim::DriveConfig drive = DriveAt("D:\\");
    drive.flashSize = size;
    std::vector<std::uint8_t> firmware(size);
    std::mt19937 random{std::uint32_t(size)};
    for (auto& b : firmware) b = std::uint8_t(random());
    drive.firmware = firmware;
    auto machine = MachineWith({drive}, 1000.0);
    atapi::AtapiDevice device(atapi::DeviceServices::Of(*machine));
    ASSERT_TRUE(device.SelectDrive(0));
    std::vector<int> percents;
    std::vector<std::uint8_t> flash;
    ASSERT_EQ(device.ReadWholeFlash(flash, [&](int p) { percents.push_back(p); }), 1);
    EXPECT_TRUE(flash == firmware);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  }
}

struct Refusal {
  const char* name;
  std::uint8_t senseKey;  // answer to a read of bank 2 and above
  int failingRead;        // this read (counted from 1) fails with a medium error; 0: none
  std::size_t copied;     // bytes of the copy; 0: no copy
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class FlashReadingEnd : public ::testing::TestWithParam<Refusal> {};

TEST_P(FlashReadingEnd, OnlyAnIllegalRequestEndsTheFlash) {
  const Refusal& r = GetParam();
  ScriptedDevice scripted;
  int reads = 0;
  scripted.drives.fallback = [&](const platform::ScsiCommand& command) {
    if (command.cdb[0] != 0xDF) return ScriptedDrives::Good(command);
    if (++reads == r.failingRead) return ScriptedDrives::Sense(0x03, 0x11)(command);
    if (command.cdb[6] >= 2) return ScriptedDrives::Sense(r.senseKey, 0x21)(command);
    return ScriptedDrives::Good(command);
  };
  std::vector<std::uint8_t> flash;
  EXPECT_EQ(scripted.device->ReadWholeFlash(flash), r.copied != 0 ? 1 : 0);
  EXPECT_EQ(flash.size(), r.copied);
  // Nothing but the flash read and the readiness test went out.
  for (const SentCommand& sent : scripted.drives.sent) {
    EXPECT_TRUE(sent.cdb[0] == 0x00 || (sent.cdb[0] == 0xDF && sent.cdb[1] == 0x83));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashReadingEnd,
    ::testing::Values(Refusal{"IllegalRequestBeyondTwoBanks", 0x05, 0, 0x20000},
                      Refusal{"MediumErrorIsNoEnd", 0x03, 0, 0},
                      Refusal{"AFailedReadMidwayGivesNoCopy", 0x05, 600, 0}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkor::testing
