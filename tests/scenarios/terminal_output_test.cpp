// What the text front end prints while a whole update runs with its output in a file: the
// status line carries the progress bar's percentage, no empty status line is printed, the
// output ends with a complete line, and the window's status shows its "&" as written.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

TEST(TerminalOutput, StatusLinesShowTheProgressAndNoneIsEmpty) {
  const auto program = StampedZelkor("text-progress", {"--no-reboot-after-update"});
  const auto machine = MachineFile("text-progress", Drive("D:\\", "ZA20"));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"Yes", "Update", "OK", "Close"}));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ASSERT_FALSE(run.output.empty());
  EXPECT_EQ(run.output.back(), '\n') << "the last line is left open";
  const std::regex programming(R"(   \.\.\. Programming \.* ?([0-9]|[1-9][0-9]|100) %)");
  int withPercent = 0;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("   ...")) {
      EXPECT_NE(line.find_first_not_of(" .", 6), std::string::npos) << "an empty status line";
    }
    if (std::regex_match(line, programming)) ++withPercent;
  }
  EXPECT_GT(withPercent, 0) << run.output;
}

TEST(TerminalOutput, TheWindowsStatusShowsItsAmpersand) {
  // Started by itself, the update is under way when the window is first printed.
  const auto program =
      StampedZelkor("text-ampersand", {"--auto-start", "--no-reboot-after-update"});
  const auto machine = MachineFile("text-ampersand", Drive("D:\\", "ZA20"));
  const ProgramRun run = RunZelkor(Launch(program, machine, {"Yes", "OK"}));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::size_t window = run.output.find("== Zelkor sample update [TZelkorMain] ==\n");
  ASSERT_NE(window, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\n   Check Disc & Tray Status...\n", window), std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace zelkor::testing
