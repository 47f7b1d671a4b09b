// The automation contract as the environment gives it: the front end chosen, the transcript
// file written line by line as events happen, the answers file read.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/own_temp_folder.h"
#include "ui/environment.h"
#include "ui_fixture.h"

namespace zelkor::ui::test {
namespace {

// Reads the whole file as bytes, newlines included, so the test below can split it on '\n' itself.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EnvironmentTest : public ::testing::Test {
 protected:
  // Each test gets a folder of its own; TearDown removes it with every file the test wrote there.
  void SetUp() override { dir_ = zelkor::testing::OwnTempFolder("zelkor-ui-").string(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

TEST_F(EnvironmentTest, EveryChoiceGetsTheTextFrontEndForNow) {
  struct Case {
    UiEnvironment env;
    bool noted;
  };
  // Only the choices that name another front end ("gui", "curses") expect a note. An empty choice
  // or "text" expects none, whatever the fourth field holds.
  const Case cases[] = {
      {{"", "", "", false}, false},      {{"", "", "", true}, false},
      {{"text", "", "", true}, false},   {{"gui", "", "", true}, true},
      {{"curses", "", "", false}, true},
  };
  for (const auto& c : cases) {
    std::ostringstream notes;
    const auto frontEnd = makeFrontEnd(c.env, notes);
    EXPECT_EQ(frontEnd->name(), "text") << c.env.ui;
    EXPECT_EQ(!notes.str().empty(), c.noted) << c.env.ui << ": " << notes.str();
  }
}

TEST_F(EnvironmentTest, TranscriptLinesReachTheFileAsTheyHappen) {
  // The single answer line "No" is taken by the Yes/No box below, which is why that box returns
  // kIdNo.
  std::ofstream(path("answers.txt")) << "No\n";
  UiEnvironment env;
  env.ui = "text";
  env.transcript = path("run.jsonl");
  env.answers = path("answers.txt");
  platform::SteadyClock clock(1000.0);
  Application app(setupFromEnvironment(clock, env));
  EXPECT_EQ(app.messageBox("Restart now ?", "Reboot Warning", BoxType::Warning, BoxButtons::YesNo),
            kIdNo);
  app.transcript().restart(true, false);
  app.transcript().exit(3010);
  // Read while the application still holds the file open.
  const std::string written = readFile(env.transcript);
  std::vector<Json> events;
  // Splits on '\n' and keeps only terminated lines, so a last event still missing its newline
  // would be dropped and fail the count of three.
  for (std::size_t start = 0, end; (end = written.find('\n', start)) != std::string::npos;
       start = end + 1)
    events.push_back(parseJson(std::string_view(written).substr(start, end - start)));
  ASSERT_EQ(events.size(), 3u);
  // Events appear in the order of the calls: the box, then the restart, then the exit.
  EXPECT_EQ(events[0]["event"].string, "box");
  EXPECT_EQ(events[0]["answer"].string, "No");
  EXPECT_EQ(events[1]["event"].string, "restart");
  EXPECT_TRUE(events[1]["requested"].boolean);
  EXPECT_FALSE(events[1]["accepted"].boolean);
  EXPECT_EQ(events[2]["event"].string, "exit");
  EXPECT_EQ(events[2]["code"].integer(), 3010);
}

TEST_F(EnvironmentTest, FilesThatCannotBeOpenedAreReportedByName) {
  platform::SteadyClock clock;
  UiEnvironment missingAnswers;
  missingAnswers.answers = path("none.txt");
  try {
    // A missing answers file must fail at setup, with a message that contains its path.
    setupFromEnvironment(clock, missingAnswers);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(missingAnswers.answers), std::string::npos) << e.what();
  }
  UiEnvironment badTranscript;
  badTranscript.transcript = path("no/such/dir/run.jsonl");
  // For a transcript in a folder that does not exist, only the type of the error is checked.
  EXPECT_THROW(setupFromEnvironment(clock, badTranscript), std::runtime_error);
}

}  // namespace
}  // namespace zelkor::ui::test
