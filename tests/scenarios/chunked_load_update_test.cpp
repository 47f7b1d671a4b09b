// Updates of the special model, whose image goes to the drive in 16 KiB chunks with a sum over
// the image: whatever the image size, a run that reports success has left the image in the
// drive's flash (the verification reads it back) and the drive reports the new revision.
#include <gtest/gtest.h>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

constexpr const char* kProduct = "DVD RW QM-T370C";

// A plain special-model image with its printable trailer; `size` need not be a chunk multiple.
std::filesystem::path SpecialFirmware(const std::string& revision, std::size_t size) {
  const auto file =
      ScenarioFolder() / ("special-" + revision + "-" + std::to_string(size) + ".bin");
  RunOptions options;
  options.executable = ZELKOR_SAMPLEFW;
  options.arguments = {"-o",     file.string(), "--size", std::to_string(size), "--product",
                       kProduct, "--revision",  revision, "--trailer",          "QM-T370C-V2.00-X"};
  const ProgramRun run = RunZelkor(options);
  if (run.exitCode != 0) throw std::runtime_error("zelkor-samplefw failed: " + run.errors);
  return file;
}

TEST(SpecialModelUpdate, AnyImageSizeEndsInTheDrivesFlash) {
  struct Case {
    const char* name;
    std::size_t size;
  };
  const Case cases[] = {
      {"300 KiB, the last chunk partly filled", 300 * 1024},
      {"320 KiB, whole chunks", 320 * 1024},
      {"one chunk", 16 * 1024},
      {"less than one chunk", 12 * 1024 + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "special-" + std::to_string(c.size);
    const auto image = SpecialFirmware("QM02", c.size);
    const auto program = StampedZelkor(
        name, {"--clear-rows", "--low", "1.1=Q!!!", "--high", "1.1=Q~~~", "--vendor", "1.1=DVDRW",
               "--product", std::string("1.1=") + kProduct, "--image", "1=" + image.string(),
               "--store", "1=plain", "--verify", "--no-reboot-after-update"});
    const auto machine = MachineFile(
        name, Drive("D:\\", "QM01",
                    std::string("product = \"") + kProduct + "\"\nspecial_model = true\n"));
    ExpectOneDriveUpdatedTo(RunZelkor(Launch(program, machine, {"Yes", "Update", "OK", "Close"})),
                            "QM02");
  }
}

}  // namespace
}  // namespace zelkor::testing
