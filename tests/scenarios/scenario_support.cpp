/*
 * Helpers that let scenario tests run the real program end to end. SampleFirmware builds an image
 * with the sample tool, StampedZelkor stamps it and the given settings into a copy of the program,
 * and MachineFile and Drive write the simulated machine. Launch packs these into RunOptions and
 * RunZelkor runs them, directly or under Wine, depending on the executable's extension. The
 * remaining functions read back the JSON transcript events. OnWine and ScenarioFolder are computed
 * once per process, and every generated file lands in that one shared folder.
 */
#include "tests/scenarios/scenario_support.h"

#include "tests/support/own_temp_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace zelkor::testing {

namespace {

// Runs a build tool to completion; any nonzero exit becomes a runtime_error carrying the tool's
// name, its error text and then its output, while a successful run's output is dropped.
void MustRun(const std::filesystem::path& tool, std::vector<std::string> arguments) {
  RunOptions options;
  options.executable = tool;
  options.arguments = std::move(arguments);
  const ProgramRun run = RunProgram(options);
  if (run.exitCode != 0) {
    throw std::runtime_error(tool.filename().string() + " failed: " + run.errors + run.output);
  }
}

}  // namespace

bool OnWine() {
  // Evaluated once per process, so later changes to the environment are not seen; a variable that
  // is set but empty counts as not on Wine.
  static const bool onWine = [] {
    const char* build = std::getenv("ZELKOR_TEST_WINDOWS_BUILD");
    return build != nullptr && *build != '\0';
  }();
  return onWine;
}

std::filesystem::path ZelkorExecutable() {
  // The Linux path is a build-time constant and is returned without checking that it exists.
  if (!OnWine()) return ZELKOR_EXECUTABLE;
  const auto program =
      std::filesystem::path(std::getenv("ZELKOR_TEST_WINDOWS_BUILD")) / "src/app/zelkor.exe";
  if (!std::filesystem::exists(program)) {
    throw std::runtime_error(program.string() + " is missing: build the windows preset first");
  }
  return program;
}

int ExitCodeSeen(int code) {
  // For example 259 stays 259 under Wine but is seen as 259 & 0xFF = 3 from a Linux process.
  return OnWine() ? code : code & 0xFF;
}

ProgramRun RunZelkor(RunOptions options) {
  // Chosen by the executable's extension rather than by OnWine, so an explicitly given .exe goes
  // through Wine too; the build folder is read from ZELKOR_TEST_WINDOWS_BUILD.
  if (options.executable.extension() == ".exe") {
    const auto build = std::filesystem::path(std::getenv("ZELKOR_TEST_WINDOWS_BUILD"));
    // The program starts under the Wine run script through the relay program.
    options.launcher = {ZELKOR_WINE_RUN, (build / "tests/wine/exit_code_relay.exe").string()};
    // Wine is slower to start and to run than the Linux program.
    options.timeout *= 2;
  }
  ProgramRun run = RunProgram(options);
  if (options.executable.extension() == ".exe") {
    // A Windows console program ends its lines with CR LF; the scenarios compare the lines.
    for (std::string* text : {&run.output, &run.errors}) {
      // Each pass drops only the CR of the first remaining CR LF, so "a\r\nb\r\n" becomes
      // "a\nb\n"; a lone CR is kept.
      for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
    }
  }
  return run;
}

bool EndedByPowerCut(const ProgramRun& run) {
  // On Windows the simulated power cut ends the process as the task manager would, with 137.
  return OnWine() ? run.exitCode == 128 + 9 : run.killedBy == 9;
}

std::string ProgramPathAsSeen(const std::filesystem::path& program) {
  // canonical throws when the program does not exist. On Wine /tmp/x/zelkor.exe is returned as
  // Z:\tmp\x\zelkor.exe.
  std::string path = std::filesystem::canonical(program).string();
  if (!OnWine()) return path;
  // Wine shows the Linux root as drive Z:.
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

std::filesystem::path ScenarioFolder() {
  // Created on first use and then shared by every scenario of this test program, so files from
  // earlier tests stay there.
  static const std::filesystem::path folder = OwnTempFolder("zelkor-scenarios-");
  return folder;
}

std::filesystem::path SampleFirmware(const std::string& revision, std::size_t size,
                                     const std::string& product) {
  // The file name holds revision, size and product, for example ZA36-2097152-18X18X12X.bin; an
  // existing file with that name is reused rather than regenerated.
  const auto file =
      ScenarioFolder() / (revision + "-" + std::to_string(size) + "-" + product + ".bin");
  if (!std::filesystem::exists(file)) {
    MustRun(ZELKOR_SAMPLEFW, {"-o", file.string(), "--size", std::to_string(size), "--vendor",
                              "DVDRW", "--product", product, "--revision", revision});
  }
  return file;
}

std::filesystem::path StampedZelkor(const std::string& name,
                                    const std::vector<std::string>& settings,
                                    const std::string& revision) {
  const std::filesystem::path executable = ZelkorExecutable();
  // Keeps the executable's extension so RunZelkor still recognises a Windows build; stamping under
  // a name already used overwrites the earlier copy.
  const auto program = ScenarioFolder() / ("zelkor-" + name + executable.extension().string());
  std::vector<std::string> arguments = {"stamp",
                                        executable.string(),
                                        "-o",
                                        program.string(),
                                        "--title",
                                        "Zelkor sample update",
                                        "--model",
                                        "DVDRW 18X18X12X",
                                        "--clear-rows",
                                        "--low",
                                        "1.1=Z!!!",
                                        "--high",
                                        "1.1=Z~~~",
                                        "--vendor",
                                        "1.1=DVDRW",
                                        "--product",
                                        "1.1=18X18X12X",
                                        "--image",
                                        "1=" + SampleFirmware(revision).string()};
  // The caller's settings follow the sample release's arguments on the stamping command line.
  arguments.insert(arguments.end(), settings.begin(), settings.end());
  MustRun(ZELKOR_STAMP, arguments);
  return program;
}

std::filesystem::path MachineFile(const std::string& name, const std::string& body) {
  const auto file = ScenarioFolder() / (name + ".toml");
  // The [machine] table with the fast clock comes first, followed by a blank line, and then `body`
  // with its own tables.
  std::ofstream(file) << "[machine]\nclock_scale = 100.0\n\n" << body;
  return file;
}

std::filesystem::path FastBundledMachine(const std::string& name) {
  std::ifstream in("examples/machines/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string original = text.str();
  // Only a clock_scale line that follows a newline is replaced, so a setting on the file's very
  // first line would stay unchanged.
  const std::string fast = std::regex_replace(original, std::regex(R"(\nclock_scale = [0-9.]+)"),
                                              "\nclock_scale = 100.0");
  // A miss only fails the test; the unchanged copy is still written and returned.
  EXPECT_NE(fast, original) << "the bundled machine " << name << " no longer sets its clock";
  const auto file = ScenarioFolder() / ("bundled-" + name);
  std::ofstream(file) << fast;
  return file;
}

std::vector<std::string> Statuses(const std::vector<Json>& transcript) {
  std::vector<std::string> texts;
  // Events without an "event" key are skipped.
  for (const Json& e : transcript) {
    if (e.has("event") && e["event"].string == "status") texts.push_back(e["text"].string);
  }
  return texts;
}

std::vector<int> Percents(const std::vector<Json>& transcript) {
  std::vector<int> percents;
  for (const Json& e : transcript) {
    if (e.has("event") && e["event"].string == "progress") {
      percents.push_back(static_cast<int>(e["percent"].integer()));
    }
  }
  return percents;
}

void ExpectStepsInOrder(const std::vector<Json>& transcript,
                        const std::vector<std::string>& steps) {
  const auto statuses = Statuses(transcript);
  auto at = statuses.begin();
  for (const std::string& step : steps) {
    // Each search starts at the previous match, so a step listed twice must appear twice; once a
    // step is missing, `at` stays at the end and every later step is reported as well.
    at = std::find(at, statuses.end(), step);
    EXPECT_NE(at, statuses.end()) << "missing or out of order: " << step;
  }
}

void ExpectProgressRisingTo100(const std::vector<Json>& transcript) {
  const auto percents = Percents(transcript);
  ASSERT_FALSE(percents.empty());
  // Equal neighbours pass: 0, 50, 50, 100 counts as rising.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
}

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> FirstDriveLines(const ProgramRun& run) {
  for (const Json& event : run.events("form")) {
    if (event["form"].string != "TZelkorMain" || !event.has("controls")) continue;
    for (const Json& control : event["controls"].array) {
      // Returns at the first main-window form event with a drive list, whereas LastDriveLines
      // keeps overwriting until the end.
      if (control["name"].string == "cboDrives") return control["items"].strings();
    }
  }
  return {};
}

std::string Drive(const std::string& root, const std::string& revision, const std::string& extra,
                  int port) {
  // The root is a TOML literal string in single quotes, so "D:\\" stays as written; Drive("D:\\",
  // "ZA20") gives root = 'D:\', port = 1, revision = "ZA20".
  return "[[drive]]\nroot = '" + root + "'\nport = " + std::to_string(port) + "\nrevision = \"" +
         revision + "\"\n" + extra + "\n";
}

RunOptions Launch(const std::filesystem::path& program, const std::filesystem::path& machine,
                  std::vector<std::string> answers, std::vector<std::string> arguments) {
  RunOptions options;
  options.executable = program;
  options.machine = machine;
  options.answers = std::move(answers);
  options.arguments = std::move(arguments);
  return options;
}

std::vector<std::string> BoxTexts(const ProgramRun& run) {
  std::vector<std::string> texts;
  for (const Json& event : run.transcript) {
    const std::string& kind = event["event"].string;
    if (kind == "box") texts.push_back(event["text"].string);
    // Boxes and dialogs go into one list, in transcript order.
    if (kind == "dialog") texts.push_back(event["form"].string);
  }
  return texts;
}

std::vector<std::string> LastDriveLines(const ProgramRun& run) {
  std::vector<std::string> lines;
  for (const Json& event : run.events("form")) {
    if (event["form"].string != "TZelkorMain" || !event.has("controls")) continue;
    for (const Json& control : event["controls"].array) {
      if (control["name"].string == "cboDrives") lines = control["items"].strings();
    }
  }
  return lines;
}

bool HasStatus(const ProgramRun& run, const std::string& prefix) {
  for (const Json& status : run.events("status")) {
    // rfind at position 0 matches only at the start, which makes this a starts-with test.
    if (status["text"].string.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

void ExpectOneDriveUpdatedTo(const ProgramRun& run, const std::string& revision) {
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.errors << run.transcriptText;
  const auto texts = BoxTexts(run);
  // The first of the two texts is not checked; the second must be the success box.
  ASSERT_EQ(texts.size(), 2u) << run.transcriptText;
  EXPECT_EQ(texts[1], "Firmware has been updated successfully !");
  const auto lines = LastDriveLines(run);
  ASSERT_EQ(lines.size(), 1u) << run.transcriptText;
  ASSERT_GE(lines[0].size(), revision.size());
  // The revision is compared with the end of the last drive line, so whatever comes before it in
  // the line is ignored.
  EXPECT_EQ(lines[0].substr(lines[0].size() - revision.size()), revision) << lines[0];
}

}  // namespace zelkor::testing
