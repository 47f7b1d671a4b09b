// Answers files that give the program nothing new to react to: a "wait" on a box that nothing
// closes by itself, a line selected again, a "wait" on the idle window. Each run must take its
// next line at the next quiet moment and end by itself with the expected result.
#include <gtest/gtest.h>

#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

// What answered each box and idle window, in order: "Yes/answers", "close/no-input"...
std::vector<std::string> Answers(const ProgramRun& run) {
  std::vector<std::string> answers;
  for (const Json& e : run.transcript) {
    const bool idle = e["event"].string == "form" && e["state"].string == "idle";
    if (idle || e["event"].string == "box")
      answers.push_back(e["answer"].string + "/" + e["source"].string);
  }
  return answers;
}

TEST(AnswersFile, LinesThatChangeNothingStillLetTheNextOneBeTaken) {
  struct Case {
    const char* what;
    std::vector<std::string> settings;
    std::vector<std::string> answers;
    std::vector<std::string> answered;  // Answers(run) up to the first line after the script
    int exitCode;                       // as the transcript has it
    const char* revision;               // the drive's, as the list last showed it
  };
  const Case cases[] = {
      {"wait on the start-up notice, which has no automatic close",
       {},
       {"wait", "Yes"},
       {"Yes/answers", "close/no-input"},
       0,
       "ZA20"},
      {"the selected line selected again, then Update",
       {"--no-reboot-after-update"},
       {"Yes", "select 0", "select 0", "Update"},
       {"Yes/answers", "select 0/answers", "select 0/answers", "Update/answers"},
       0,
       "ZA36"},
      {"wait on the idle window, then Close",
       {},
       {"Yes", "select 0", "wait", "Close"},
       {"Yes/answers", "select 0/answers", "wait/answers", "Close/answers"},
       0,
       "ZA20"},
      {"unattended edition left idle after a select",
       {"--edition", "7"},
       {"Yes", "select 0"},
       {"Yes/answers", "select 0/answers", "close/no-input"},
       259,
       "ZA20"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "quiet-answers-" + std::to_string(++n);
    std::vector<std::string> settings = {"--notice-level", "1"};
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    RunOptions options =
        Launch(StampedZelkor(name, settings), MachineFile(name, Drive("D:\\", "ZA20")), c.answers);
    options.timeout = std::chrono::seconds(30);
    const ProgramRun run = RunZelkor(options);
    if (run.timedOut) {
      ADD_FAILURE() << "the run waited for ever; transcript:\n" << run.transcriptText;
      continue;
    }
    std::vector<std::string> answered = Answers(run);
    if (answered.size() > c.answered.size()) answered.resize(c.answered.size());
    EXPECT_EQ(answered, c.answered) << run.transcriptText;
    ASSERT_FALSE(run.transcript.empty());
    EXPECT_EQ(run.transcript.back()["event"].string, "exit");
    EXPECT_EQ(run.transcript.back()["code"].integer(), c.exitCode);
    EXPECT_EQ(run.exitCode, ExitCodeSeen(c.exitCode)) << run.errors;
    const auto lines = LastDriveLines(run);
    ASSERT_EQ(lines.size(), 1u) << run.transcriptText;
    EXPECT_TRUE(lines[0].ends_with(c.revision)) << lines[0];
  }
}

}  // namespace
}  // namespace zelkor::testing
