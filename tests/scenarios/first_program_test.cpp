// The program starts on a simulated machine, shows its window or its start-up report, takes its
// answers from the answers file and leaves a transcript that ends with its exit code.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/scenarios/scenario_support.h"
#include "tests/support/program_run.h"

namespace zelkor::testing {
namespace {

constexpr const char* kMachine = "examples/machines/desktop.toml";

// Builds the options every test here starts from: the unstamped executable on the desktop machine,
// with the given answers moved in; tests then change the arguments or the machine.
RunOptions Zelkor(std::vector<std::string> answers = {}) {
  RunOptions options;
  options.executable = ZelkorExecutable();
  options.machine = kMachine;
  options.answers = std::move(answers);
  return options;
}

// An unstamped program carries no firmware, so it shows exactly one error box, exits with 1, and
// its transcript ends with an exit event holding that code.
TEST(FirstProgram, UnstampedProgramReportsNoFirmwareAndEnds) {
  const ProgramRun run = RunZelkor(Zelkor());
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  const auto boxes = run.events("box");
  ASSERT_EQ(boxes.size(), 1u) << run.transcriptText;
  EXPECT_EQ(boxes[0]["type"].string, "error");
  EXPECT_EQ(boxes[0]["title"].string, "Error");
  EXPECT_EQ(boxes[0]["text"].string, "No F/W in executable !");
  ASSERT_FALSE(run.transcript.empty());
  EXPECT_EQ(run.transcript.back()["event"].string, "exit");
  EXPECT_EQ(run.transcript.back()["code"].integer(), 1);
}

TEST(FirstProgram, MissingImageFileEndsWithoutABox) {
  RunOptions options = Zelkor();
  // "/s" names an image file that does not exist; the program reports the name on its error stream
  // and ends with 1 without showing a box.
  options.arguments = {"/s", "no-such-image.bin"};
  const ProgramRun run = RunZelkor(options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.events("box").empty()) << run.transcriptText;
  EXPECT_NE(run.errors.find("no-such-image.bin"), std::string::npos) << run.errors;
}

TEST(FirstProgram, ABrokenMachineFileStopsTheProgramNamingFileLineAndKey) {
  // Made absolute so the path stays valid wherever the program's working directory is.
  const auto machine = std::filesystem::absolute(::testing::TempDir()) / "broken-machine.toml";
  std::ofstream(machine) << "[os]\nfamly = \"nt\"\n";
  RunOptions options = Zelkor();
  options.machine = machine;
  const ProgramRun run = RunZelkor(options);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.errors.find("broken-machine.toml, line 2: unknown key \"os.famly\""),
            std::string::npos)
      << run.errors;
}

}  // namespace
}  // namespace zelkor::testing
