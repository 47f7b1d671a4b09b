// Kernel-driver releases through the real executable: the program installs and opens the
// controller maker's driver on the simulated machine, lists the drives of its slots, flashes the
// chosen one in 128-byte blocks with the chipset-timing, DMA and CD-ROM steps around it, and
// every way the write step can fail ends as a failed update that says why.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

const std::string kFailed = "Unable to flash firmware. Please contact with your vendor !";

// The kernel chips hold at most 1 MB: the release carries a 1 MB image.
std::vector<std::string> KernelRelease(std::vector<std::string> more = {}) {
  std::vector<std::string> settings = {"--kernel-driver",
                                       "--notice-level",
                                       "0",
                                       "--no-reboot-after-update",
                                       "--image",
                                       "1=" + SampleFirmware("ZA36", 0x100000).string()};
  settings.insert(settings.end(), more.begin(), more.end());
  return settings;
}

// A drive on the secondary channel's first slot, with a 1 MB flash behind the driver.
std::string KernelDrive(const std::string& revision, const std::string& extra = "") {
  return Drive("D:\\", revision, "kernel_slot = 2\nflash_size = 1048576\n" + extra);
}

const std::string kSisChipset =
    "[pci]\nhost_bridge = 0x06301039\nide_id = 0x55131039\n"
    "ide_timing_primary = 0x11112222\nide_timing_secondary = 0x33334444\n";

class KernelDriverFamily : public ::testing::TestWithParam<const char*> {};

// The NT family reaches the chipset through the port requests and takes the CD-ROM devices away
// through the system; the 9x family has its own PCI and CD-ROM requests.
TEST_P(KernelDriverFamily, FlashesTheDriveThroughTheDriverAndRestoresTheChipset) {
  const std::string family = GetParam();
  const auto sandbox = ScenarioFolder() / ("kernel-" + family + "-sandbox");
  std::filesystem::create_directories(sandbox);
  const auto program = StampedZelkor("kernel-" + family, KernelRelease());
  const auto machine = MachineFile(
      "kernel-" + family, "[os]\nfamily = \"" + family + "\"\n[store]\nsandbox = '" +
                              sandbox.string() + "'\n" + kSisChipset + KernelDrive("ZA20"));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"Update", "OK", "Close"}));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcriptText;

  {
    SCOPED_TRACE(run.transcriptText);
    ExpectStepsInOrder(
        run.transcript,
        {"Stop CDROM ...", "DetectSiSChip ...", "RecordPCIData ...", "SetSiSTimming ...",
         "UpdateMessage ...", "GetDMAMode ...", "WriteCmd ...", "Updating ...",
         "RestorePCIData ...", "ResetDevice ...", "SetDMAMode ...", "Inquiry ...", "Done."});
    ExpectProgressRisingTo100(run.transcript);
  }

  EXPECT_EQ(BoxTexts(run), (std::vector<std::string>{"Firmware has been updated successfully !"}));
  // Listed by channel and device, before and after; afterwards with the new firmware.
  EXPECT_EQ(LastDriveLines(run),
            (std::vector<std::string>{" 1-0-0-0 DVDRW   18X18X12X        ZA36"}));
  // The chipset's timing registers hold their values again.
  const std::string pci = FileText(sandbox / "pci");
  EXPECT_NE(pci.find("80003940 11112222"), std::string::npos) << pci;
  EXPECT_NE(pci.find("80003944 33334444"), std::string::npos) << pci;
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, KernelDriverFamily, ::testing::Values("nt", "9x"));

struct Failure {
  const char* name;
  const char* drive;
  const char* reason;
};

class KernelDriverFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(KernelDriverFailure, IsReportedAsAFailedUpdate) {
  const Failure& f = GetParam();
  const std::string name = std::string("kernel-") + f.name;
  const auto program = StampedZelkor(name, KernelRelease());
  const auto machine = MachineFile(name, KernelDrive("ZA20", f.drive));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"Update", "OK"}));
  ASSERT_FALSE(run.timedOut) << run.transcriptText;
  EXPECT_EQ(run.exitCode, 1) << run.errors << run.transcriptText;
  EXPECT_EQ(BoxTexts(run), std::vector<std::string>{kFailed}) << run.transcriptText;
  EXPECT_NE(run.errors.find(f.reason), std::string::npos) << run.errors;
  // The restore steps ran after the failed write step.
  EXPECT_TRUE(HasStatus(run, "ResetDevice ...")) << run.transcriptText;
  EXPECT_EQ(LastDriveLines(run).size(), 1u) << run.transcriptText;
}

INSTANTIATE_TEST_SUITE_P(
    EachCode, KernelDriverFailure,
    ::testing::Values(Failure{"unknown-chip", "kernel_flash_chip = \"7E 7E\"\n", "(code 13)"},
                      Failure{"write-fails", "kernel_write_fails = -1\n", "(code 9)"},
                      Failure{"erase-fails", "kernel_erase_fails = -1\n", "(code 10)"},
                      Failure{"bad-byte", "kernel_bad_byte = 0x300\n", "(code 11)"},
                      Failure{"small-chip", "kernel_flash_chip = \"BF D7\"\n", "(code 18)"}),
    [](const ::testing::TestParamInfo<Failure>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(KernelDriverUpdate, ARefusedDriverIsReportedAsAccessDenied) {
  const auto program = StampedZelkor("kernel-denied", KernelRelease());
  const auto machine =
      MachineFile("kernel-denied", "[kernel_driver]\nopen = \"denied\"\n" + KernelDrive("ZA20"));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"OK"}));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1) << run.errors << run.transcriptText;
  EXPECT_EQ(BoxTexts(run),
            std::vector<std::string>{
                "Access denied ! You must have administrator privilege to flash drives."})
      << run.transcriptText;
  EXPECT_NE(run.errors.find("kernel driver could not be opened (system error 5)"),
            std::string::npos)
      << run.errors;
}

}  // namespace
}  // namespace zelkor::testing
