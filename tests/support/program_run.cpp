/*
 * Starts a project program as a child process with posix_spawn, in a fresh folder for each run.
 * The folder holds answers.txt, transcript.jsonl, stdout.txt and stderr.txt, plus exit-code.txt
 * when a launcher relays the exit code. The child gets a rebuilt environment that points it at
 * these files and at the chosen machine. While it runs, a poll every 5 ms rereads the transcript
 * so the probe and the signal each fire once when their marker text shows up. After it ends, the
 * exit status, both outputs and every non-empty transcript line, parsed as JSON, are collected
 * into a ProgramRun.
 */
#include "tests/support/program_run.h"

#include "tests/support/own_temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// The process environment, which POSIX declares but which has to be declared by hand here.
extern char** environ;

namespace zelkor::testing {

namespace {

// A file that cannot be opened reads as empty text. The relayed exit code check below relies on
// this.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The atomic counter gives each run in this process its own suffix, "-0", "-1" and so on, even
// when tests run on several threads.
std::filesystem::path FreshFolder() {
  static std::atomic<int> counter{0};
  return OwnTempFolder("zelkor-run-", "-" + std::to_string(counter++));
}

}  // namespace

// Events with no "event" field are skipped, and the kind must match exactly.
std::vector<Json> ProgramRun::events(const std::string& kind) const {
  std::vector<Json> result;
  for (const Json& event : transcript) {
    if (event.has("event") && event["event"].string == kind) result.push_back(event);
  }
  return result;
}

ProgramRun RunProgram(const RunOptions& options) {
  const auto folder = FreshFolder();
  const auto transcript = folder / "transcript.jsonl";
  const auto answers = folder / "answers.txt";
  {
    std::ofstream out(answers);
    for (const std::string& line : options.answers) out << line << '\n';
  }

  std::map<std::string, std::string> environment;
  // The environment is collected in a map so that later assignments replace earlier ones and the
  // entries come out sorted by name.
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = text.substr(0, equals);
    // The test decides about the machine, the front end and the display.
    if (name.rfind("ZELKOR_", 0) == 0 || name == "DISPLAY" || name == "WAYLAND_DISPLAY") continue;
    environment[name] = text.substr(equals + 1);
  }
  environment["ZELKOR_UI"] = "text";
  environment["ZELKOR_TRANSCRIPT"] = transcript.string();
  environment["ZELKOR_ANSWERS"] = answers.string();
  if (!options.machine.empty()) {
    environment["ZELKOR_SIM"] = std::filesystem::absolute(options.machine).string();
  }
  // Applied last, so a test can override even ZELKOR_UI or the file paths set above.
  for (const auto& [name, value] : options.environment) environment[name] = value;
  const auto relayedExitCode = folder / "exit-code.txt";
  // The relay file is named to the child only when a launcher is used. Without one, the file never
  // exists and reads as empty.
  if (!options.launcher.empty()) environment["ZELKOR_RELAY_EXIT_CODE"] = relayedExitCode.string();

  std::vector<std::string> envText;
  for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp points into the buffers of envText, so envText must stay unchanged and alive until the
  // spawn is done.
  for (std::string& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);

  // argv holds the launcher words, then the executable, then the arguments. posix_spawn does not
  // search PATH, so argv[0] must be a path to a file.
  std::vector<std::string> argText = options.launcher;
  argText.push_back(options.executable.string());
  argText.insert(argText.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argText) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, so answers reach the program only through the answers file and
  // the test's terminal is never read.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (folder / "stdout.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (folder / "stderr.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The child starts in the run folder. The output files above are opened by absolute path.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn reports failure through its return value, not errno.
  if (spawned != 0) throw std::runtime_error("cannot start " + options.executable.string());

  ProgramRun run;
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  int status = 0;
  // A step with nothing to do starts out done. An empty marker matches at once, since find("")
  // returns 0.
  bool signalled = options.signal == 0;
  bool probed = !options.probe;
  while (true) {
    // WNOHANG returns right away while the child still runs, which keeps the loop polling.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // The probe is checked before the signal, so when both markers show up in the same poll the
    // probe runs first, on a program not yet signalled.
    if (!probed && ReadFile(transcript).find(options.probeAt) != std::string::npos) {
      options.probe();
      probed = true;
    }
    if (!signalled && ReadFile(transcript).find(options.signalAt) != std::string::npos) {
      kill(pid, options.signal);
      signalled = true;
    }
    // On time-out the child is killed and reaped with a blocking wait. exitCode stays -1 and
    // killedBy stays 0.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // WEXITSTATUS keeps only the low byte: exit(259) reads as 3.
  if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (!run.timedOut && WIFSIGNALED(status)) run.killedBy = WTERMSIG(status);
  // A non-empty relay file replaces the status byte: "259\n" gives 259 where the status held 3.
  // Text that is not a number makes stoul throw.
  if (const std::string relayed = ReadFile(relayedExitCode); !run.timedOut && !relayed.empty()) {
    run.exitCode = static_cast<int>(std::stoul(relayed));
  }
  run.output = ReadFile(folder / "stdout.txt");
  run.errors = ReadFile(folder / "stderr.txt");
  run.transcriptText = ReadFile(transcript);
  std::istringstream lines(run.transcriptText);
  std::string line;
  // Each line must be a complete JSON value. A bad line, such as one cut short by the kill, makes
  // parseJson throw out of RunProgram.
  while (std::getline(lines, line)) {
    if (!line.empty()) run.transcript.push_back(parseJson(line));
  }
  return run;
}

}  // namespace zelkor::testing
