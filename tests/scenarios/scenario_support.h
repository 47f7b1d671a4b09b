#pragma once
// Scenario tests run the real programs: a release is stamped into a copy of `zelkor` with the
// stamping tool, a machine file describes the simulated machine, and the run goes through the
// automation contract.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace zelkor::testing {

// Whether the scenarios run the Windows build's zelkor.exe under Wine (ZELKOR_TEST_WINDOWS_BUILD
// names that build's folder) instead of the Linux program.
bool OnWine();
// Skips a scenario that only the Linux program can play (signals, the guest, Linux files).
#define ZELKOR_LINUX_ONLY(why) \
  if (::zelkor::testing::OnWine()) GTEST_SKIP() << "Linux only: " << why
// The program under test before stamping: the Linux build's zelkor or the Windows build's .exe.
std::filesystem::path ZelkorExecutable();
// The exit code a test sees for `code`: whole from a Windows program (a Windows parent relays
// it), its low byte from a Linux one (a process status holds 8 bits).
int ExitCodeSeen(int code);
// Whether the simulated machine's power cut ended the run (the program killed at once).
bool EndedByPowerCut(const ProgramRun& run);
// The full path of `program` as the program itself sees its own path.
std::string ProgramPathAsSeen(const std::filesystem::path& program);
// Runs `options` with the program under test: under Wine through a Windows parent when the
// executable is a Windows one.
ProgramRun RunZelkor(RunOptions options);

// A folder of this test program's own, emptied at its first use.
std::filesystem::path ScenarioFolder();

// Writes a sample firmware image of `size` bytes whose INQUIRY record carries `revision`.
std::filesystem::path SampleFirmware(const std::string& revision,
                                     std::size_t size = 2 * 1024 * 1024,
                                     const std::string& product = "18X18X12X");

// A copy of zelkor stamped with the sample release (title, model, one table for "DVDRW
// 18X18X12X" revisions Z!!!..Z~~~, image 1 = SampleFirmware(revision)) and `settings` on top.
std::filesystem::path StampedZelkor(const std::string& name,
                                    const std::vector<std::string>& settings,
                                    const std::string& revision = "ZA36");

// A machine file: the fast clock and `body` (TOML), which holds the drives and anything else.
std::filesystem::path MachineFile(const std::string& name, const std::string& body);

// One drive at `root` with the sample identity and `revision`, and extra TOML lines.
std::string Drive(const std::string& root, const std::string& revision,
                  const std::string& extra = "", int port = 1);

RunOptions Launch(const std::filesystem::path& program, const std::filesystem::path& machine,
                  std::vector<std::string> answers, std::vector<std::string> arguments = {});

// Texts shown to the user, in order: box texts and dialog titles.
std::vector<std::string> BoxTexts(const ProgramRun& run);
// A copy of the bundled machine file examples/machines/`name` with a fast clock (the runs start
// in the source folder).
std::filesystem::path FastBundledMachine(const std::string& name);
// The status texts of a transcript, in order.
std::vector<std::string> Statuses(const std::vector<Json>& transcript);
// The percentages of a transcript's progress events, in order.
std::vector<int> Percents(const std::vector<Json>& transcript);
// `steps` come up among the status texts in this order (others may come between them).
void ExpectStepsInOrder(const std::vector<Json>& transcript, const std::vector<std::string>& steps);
// The engine's percentages only rise, and end at 100.
void ExpectProgressRisingTo100(const std::vector<Json>& transcript);
// A file's whole text; empty when it cannot be read.
std::string FileText(const std::filesystem::path& file);
// The drive lines of the first form event of the main window.
std::vector<std::string> FirstDriveLines(const ProgramRun& run);
// The drive lines of the last form event of the main window.
std::vector<std::string> LastDriveLines(const ProgramRun& run);

// Whether a status line starting with `prefix` was shown.
bool HasStatus(const ProgramRun& run, const std::string& prefix);

// An interactive update of the one drive of the machine (notice, Update, OK, Close) ended
// well: the success box came, and the drive, asked again, reports `revision`.
void ExpectOneDriveUpdatedTo(const ProgramRun& run, const std::string& revision);

}  // namespace zelkor::testing
