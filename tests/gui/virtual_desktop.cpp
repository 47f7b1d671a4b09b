/*
 * Starts an Xvfb server that picks its own display number, adds an IceWM window manager when one
 * is installed, and under Wine gives each desktop its own copy of a shared Wine prefix. It then
 * drives that server through shell tools: xdotool finds, places, focuses and types into windows,
 * and ImageMagick's import and convert take and measure screenshots. DesktopRun spawns the program
 * under test on the display, with its machine file, transcript, answers and output files in a
 * fresh temporary folder; tests poll that transcript for events. The desktop's destructor ends the
 * Wine server, the window manager and the X server, so each run on it should end before it does.
 */
#include "tests/gui/virtual_desktop.h"

#include "tests/scenarios/scenario_support.h"
#include "tests/support/own_temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// Spawn copies the whole inherited environment, which POSIX reaches through this variable.
extern char** environ;

namespace zelkor::testing {

namespace {

using namespace std::chrono_literals;

// Searches the PATH folders in order and returns the first executable match, or an empty string
// when none is found; an unset PATH falls back to /usr/bin and /bin.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Runs `argv` with `extra` added to the environment; standard streams as the file actions say.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
            posix_spawn_file_actions_t* actions) {
  // An inherited entry is dropped when an extra entry has the same name up to and including its
  // '='; for example, an extra "DISPLAY=:5" replaces an inherited "DISPLAY=:0", and the extras are
  // appended last.
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const std::string& x : extra)
      replaced = replaced || entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1);
    if (!replaced) envText.push_back(entry);
  }
  envText.insert(envText.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (std::string& t : envText) envp.push_back(t.data());
  envp.push_back(nullptr);
  // The argument strings are copied so that data() gives writable char pointers; these vectors
  // must stay alive until posix_spawn returns.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] must be a full path, as FindProgram gives; -1
  // means nothing was started.
  if (posix_spawn(&pid, argp[0], actions, nullptr, argp.data(), envp.data()) != 0) return -1;
  return pid;
}

// Sends SIGTERM, then polls about two seconds (200 x 10 ms) for the exit; a process still alive
// gets SIGKILL and a blocking wait, so no zombie is left, and pid becomes -1 so a second call does
// nothing.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(10ms);
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  pid = -1;
}

// Runs the command through the shell and returns all of its standard output; the exit status is
// discarded, and an empty string also results when popen fails.
std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
      out.append(buffer.data(), n);
    ::pclose(pipe);
  }
  return out;
}

// Wraps text in single quotes for sh, turning each embedded quote into '\'' : it's becomes
// 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A title as an exact, literal pattern for xdotool's search.
std::string ExactPattern(const std::string& title) {
  // Escapes each regex metacharacter and anchors both ends, so "Please wait..." becomes ^Please
  // wait\.\.\.$ and no longer matches a longer title.
  std::string pattern = "^";
  for (char c : title) {
    if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

// A Wine prefix for one desktop. The first desktop of the build creates a clean prefix once (a
// minute's work on a loaded machine, under a lock, so parallel tests create it once), with the
// hot-tracking colour of Windows (Wine's own scheme has a light grey, in which the texts drawn
// in that colour would hardly show); each
// desktop then takes a copy, its big system folders as hard links, which Wine only reads, and
// the registry and user files as copies of its own. Empty, with the reason, when Wine fails.
std::filesystem::path PrepareWinePrefix(std::string& whyNot) {
  const std::string base = ZELKOR_WINE_GUI_PREFIX;
  // The empty DISPLAY keeps wineboot and reg from opening any window while the prefix is built.
  const std::string wineEnv = "WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' DISPLAY= ";
  // The mark scripts/wine-run.sh leaves in a prefix whose first boot has ended: without it, the
  // script would boot each copy once more, without a display.
  const std::string ready = "/.zelkor-prefix-ready";
  // Under the lock, a finished prefix returns at once; otherwise the prefix is built in base.new
  // and moved into place only after system.reg exists and the ready mark is written, so other
  // tests never see a half-built prefix at base.
  Capture("flock " + Quote(base + ".lock") + " sh -c " +
          Quote("[ -f " + Quote(base + ready) + " ] && exit 0; rm -rf " + Quote(base + ".new") +
                "; export WINEPREFIX=" + Quote(base + ".new") + "; " + wineEnv +
                "timeout 240 wine wineboot --init >/dev/null 2>&1; " + wineEnv +
                "timeout 60 wine reg add 'HKCU\\Control Panel\\Colors' /v HotTrackingColor " +
                "/d '0 102 204' /f >/dev/null 2>&1; timeout 60 " +
                "wineserver -w; [ -f \"$WINEPREFIX/system.reg\" ] && touch \"$WINEPREFIX" + ready +
                "\" && rm -rf " + Quote(base) + " && mv \"$WINEPREFIX\" " + Quote(base)) +
          " 2>&1");
  // Success is judged by the file, because Capture does not report whether the commands failed.
  if (!std::filesystem::exists(base + "/system.reg")) {
    whyNot = "Wine could not create a prefix in " + base;
    return {};
  }
  // Together with OwnTempFolder, the counter gives every desktop in this process a folder of its
  // own.
  static std::atomic<int> counter{0};
  const auto copy = OwnTempFolder("zelkor-wine-desktop-", "-" + std::to_string(counter++));
  const std::string to = Quote(copy.string() + "/prefix");
  const std::string from = Quote(base);
  // When hard links fail, a full copy is made instead; in the copy, the registry files, the user
  // files and the ini files are then replaced by real copies, and the base's wineserver entry is
  // dropped.
  Capture("{ cp -al " + from + " " + to + " || { rm -rf " + to + "; cp -a " + from + " " + to +
          "; }; } >/dev/null 2>&1 && cd " + to + " && rm -rf *.reg wineserver drive_c/users " +
          "drive_c/windows/*.ini && cp -a " + from + "/*.reg " + to + "/ && cp -a " + from +
          "/drive_c/users drive_c/ && cp -a " + from + "/drive_c/windows/*.ini drive_c/windows/");
  if (!std::filesystem::exists(copy / "prefix/system.reg")) {
    whyNot = "the Wine prefix could not be copied to " + copy.string();
    return {};
  }
  return copy / "prefix";
}

}  // namespace

std::filesystem::path ShotsFolder() {
  const std::filesystem::path folder = ZELKOR_GUI_SHOTS;
  // Wine runs save their pictures in their own subfolder, so shots with the same name from both
  // runs do not overwrite each other.
  return OnWine() ? folder / "wine" : folder;
}

std::unique_ptr<VirtualDesktop> VirtualDesktop::start(std::string& whyNot) {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) {
    whyNot = "Xvfb is not installed (scripts/setup.sh installs it)";
    return nullptr;
  }
  // The Wine tools are required only when the tests run under Wine.
  for (const char* tool : {"xdotool", "import", "convert", "wine", "wineserver"}) {
    if (!OnWine() && std::string_view(tool).rfind("wine", 0) == 0) continue;
    if (FindProgram(tool).empty()) {
      whyNot = std::string(tool) + " is not installed (scripts/setup.sh installs it)";
      return nullptr;
    }
  }
  // The server picks a free display number and writes it to the pipe.
  int fds[2];
  if (::pipe(fds) != 0) {
    whyNot = "no pipe";
    return nullptr;
  }
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::unique_ptr<VirtualDesktop> desktop(new VirtualDesktop);
  // -displayfd makes Xvfb write its chosen display number to the inherited descriptor; the screen
  // is 1024x768 at 24 bits, with no TCP listener.
  desktop->server_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                            "1024x768x24", "-nolisten", "tcp"},
                           {}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string number;
  pollfd readable{fds[0], POLLIN, 0};
  // Reads one character at a time up to the newline, waiting at most 20 s for each: "5\n" gives
  // the number 5.
  while (::poll(&readable, 1, 20000) > 0) {
    char c = 0;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  // Returning here destroys the desktop, whose destructor stops a server that did start.
  if (desktop->server_ < 0 || number.empty()) {
    whyNot = "Xvfb did not start";
    return nullptr;
  }
  desktop->number_ = std::stoi(number);

  // With a window manager the windows get their title bars, as a person sees them. IceWM heeds
  // the windows' hints about their title-bar buttons; its task bar would only take room.
  if (const std::string wm = FindProgram("icewm"); !wm.empty()) {
    // The folder name holds the process id, so parallel test processes keep separate
    // configurations.
    const auto config = std::filesystem::path(::testing::TempDir()) /
                        std::string("zelkor-icewm-").append(std::to_string(::getpid()));
    std::filesystem::create_directories(config);
    desktop->windowManagerConfig_ = config;
    std::ofstream(config / "preferences") << "ShowTaskBar=0\nWorkspaceStatusShow=0\n";
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    desktop->windowManager_ =
        Spawn({wm}, {"DISPLAY=" + desktop->display(), "ICEWM_PRIVCFG=" + config.string()}, &quiet);
    posix_spawn_file_actions_destroy(&quiet);
    // Waits at most 200 x 25 ms = 5 s for the root property that a running EWMH window manager
    // sets, then carries on either way.
    for (int i = 0; i < 200; ++i) {
      if (desktop->run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
          std::string::npos)
        break;
      std::this_thread::sleep_for(25ms);
    }
  }
  if (OnWine()) {
    desktop->winePrefix_ = PrepareWinePrefix(whyNot);
    // whyNot was set by PrepareWinePrefix; dropping the desktop here stops its servers.
    if (desktop->winePrefix_.empty()) return nullptr;
  }
  return desktop;
}

// Order matters: -k ends the Windows processes and -w waits for the Wine server to exit, and only
// then do the window manager and the X server go.
VirtualDesktop::~VirtualDesktop() {
  if (!winePrefix_.empty()) {
    // Every Windows process of this desktop ends with its Wine server, before the X server goes.
    Capture("WINEPREFIX=" + Quote(winePrefix_.string()) + " timeout 30 wineserver -k 2>&1");
    Capture("WINEPREFIX=" + Quote(winePrefix_.string()) + " timeout 30 wineserver -w 2>&1");
  }
  Stop(windowManager_);
  Stop(server_);
  if (!windowManagerConfig_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(windowManagerConfig_, ignored);
  }
  if (!winePrefix_.empty()) {
    std::error_code ignored;
    // The prefix sits in its own temporary folder, so the whole parent is removed.
    std::filesystem::remove_all(winePrefix_.parent_path(), ignored);
  }
}

std::string VirtualDesktop::run(const std::string& command) const {
  // Standard error is dropped and standard output returned; command is shell text, so callers
  // quote titles and paths.
  return Capture("DISPLAY=" + display() + " " + command + " 2>/dev/null");
}

bool VirtualDesktop::windowShown(const std::string& title) const {
  return !run("xdotool search --onlyvisible --name " + Quote(ExactPattern(title))).empty();
}

std::string VirtualDesktop::waitForWindow(const std::string& title,
                                          std::chrono::seconds limit) const {
  // Polls every 50 ms until the limit and returns the first matching window id, or an empty string
  // on timeout.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::istringstream ids(
        run("xdotool search --onlyvisible --name " + Quote(ExactPattern(title))));
    std::string id;
    if (ids >> id) {
      // Let the window draw itself after it appeared.
      std::this_thread::sleep_for(500ms);
      return id;
    }
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

WindowPlace VirtualDesktop::place(const std::string& window) const {
  WindowPlace p;
  // --shell prints KEY=value lines; only X, Y, WIDTH and HEIGHT are kept, and a missing key leaves
  // that field as it is in WindowPlace.
  std::istringstream lines(run("xdotool getwindowgeometry --shell " + window));
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") p.x = value;
    if (key == "Y") p.y = value;
    if (key == "WIDTH") p.width = value;
    if (key == "HEIGHT") p.height = value;
  }
  return p;
}

void VirtualDesktop::press(const std::string& window, const std::string& keys) const {
  // Activation and focus are synchronous, so the keys that follow reach this window; keys is split
  // on whitespace, so "Tab Return" sends two separate presses, 150 ms apart.
  run("xdotool windowactivate --sync " + window);
  run("xdotool windowfocus --sync " + window);
  std::istringstream each(keys);
  for (std::string key; each >> key;) {
    run("xdotool key --clearmodifiers " + key);
    std::this_thread::sleep_for(150ms);
  }
}

std::filesystem::path VirtualDesktop::screenshot(const std::string& name) const {
  const std::filesystem::path folder = ShotsFolder();
  std::filesystem::create_directories(folder);
  const auto file = folder / (name + ".png");
  // Removing the old picture first means a failed import leaves no stale file to be measured; the
  // whole root window is captured, so the screen coordinates from place apply to it directly.
  std::filesystem::remove(file);
  run("import -window root " + Quote(file.string()));
  return file;
}

namespace {

// ImageMagick crop geometry, WxH+X+Y: x 10, y 20, width 300, height 15 gives "300x15+10+20".
std::string Crop(const WindowPlace& a) {
  return std::to_string(a.width) + "x" + std::to_string(a.height) + "+" + std::to_string(a.x) +
         "+" + std::to_string(a.y);
}

}  // namespace

int DistinctColours(const std::filesystem::path& png, const WindowPlace& area) {
  // %k is the count of unique colours in the cropped area; empty output gives 0.
  return std::atoi(Capture("convert " + Quote(png.string()) + " -crop " + Crop(area) +
                           " +repage -format %k info: 2>/dev/null")
                       .c_str());
}

double DarkShare(const std::filesystem::path& png, const WindowPlace& a) {
  const std::string crop = Crop(a);
  // After the 50% threshold each pixel is 0 or 1, so the mean is the share of light pixels: a mean
  // of 0.96 gives a dark share of 0.04.
  const std::string mean =
      Capture("convert " + Quote(png.string()) + " -crop " + crop +
              " +repage -colorspace Gray -threshold 50% -format '%[fx:mean]' info: 2>/dev/null");
  return mean.empty() ? 0.0 : 1.0 - std::atof(mean.c_str());
}

double FilledShare(const std::filesystem::path& png, const WindowPlace& a) {
  // In HSL the second channel is the saturation, the third the lightness.
  const std::string mean = Capture("convert " + Quote(png.string()) + " -crop " + Crop(a) +
                                   " +repage -colorspace HSL -fx '(u.g > 0.5 || u.b < 0.5) ? 1 : 0'"
                                   " -format '%[fx:mean]' info: 2>/dev/null");
  return mean.empty() ? 0.0 : std::atof(mean.c_str());
}

// ---- the program -----------------------------------------------------------------------------

DesktopRun::DesktopRun(const VirtualDesktop& desktop, const std::filesystem::path& program,
                       const std::filesystem::path& machine, std::vector<std::string> answers,
                       std::vector<std::string> arguments) {
  static std::atomic<int> counter{0};
  // The process id plus the counter give each run its own folder; remove_all clears what an
  // earlier process with the same id left behind.
  folder_ =
      std::filesystem::absolute(::testing::TempDir()) / (std::string("zelkor-desktop-")
                                                             .append(std::to_string(::getpid()))
                                                             .append("-")
                                                             .append(std::to_string(counter++)));
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  // ZELKOR_UI=gui asks for the desktop front end; the machine and transcript paths are absolute,
  // so the child's working folder does not matter.
  std::vector<std::string> env = {"DISPLAY=" + desktop.display(), "ZELKOR_UI=gui",
                                  "ZELKOR_SIM=" + std::filesystem::absolute(machine).string(),
                                  "ZELKOR_TRANSCRIPT=" + (folder_ / "transcript.jsonl").string()};
  if (!answers.empty()) {
    std::ofstream out(folder_ / "answers.txt");
    for (const std::string& line : answers) out << line << '\n';
    env.push_back("ZELKOR_ANSWERS=" + (folder_ / "answers.txt").string());
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The program's standard output and error go to files in the run folder; errors() reads the
  // second.
  posix_spawn_file_actions_addopen(&actions, 1, (folder_ / "stdout.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (folder_ / "stderr.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv = {program.string()};
  if (program.extension() == ".exe") {
    // Under Wine, in the desktop's own prefix; a Linux parent would see only the exit code's low
    // byte, so a Windows parent writes the whole one to a file.
    relayed_ = true;
    const auto build = std::filesystem::path(std::getenv("ZELKOR_TEST_WINDOWS_BUILD"));
    // The command becomes the Wine launcher, then the relay, then the program, so the relay's exit
    // code file holds the full code.
    argv.insert(argv.begin(),
                {ZELKOR_WINE_RUN, (build / "tests/wine/exit_code_relay.exe").string()});
    env.push_back("WINEPREFIX=" + desktop.winePrefix().string());
    env.push_back("ZELKOR_RELAY_EXIT_CODE=" + (folder_ / "exit-code.txt").string());
  }
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // pid_ stays -1 when the spawn fails.
  pid_ = Spawn(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
}

DesktopRun::~DesktopRun() {
  // A program that waitForExit did not reap is stopped here.
  if (pid_ > 0) Stop(pid_);
}

// The whole file is read again on each call; a final line without its newline leaves the stream at
// end of file and is skipped.
std::vector<Json> DesktopRun::transcript() const {
  std::ifstream in(folder_ / "transcript.jsonl");
  std::vector<Json> events;
  for (std::string line; std::getline(in, line);) {
    // A line still being written is read next time.
    if (!line.empty() && in.good()) events.push_back(parseJson(line));
  }
  return events;
}

// Each pass scans every event read so far, so an event written before this call also counts; the
// scan repeats every 20 ms until the limit.
bool DesktopRun::waitForEvent(const std::function<bool(const Json&)>& accept,
                              std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const Json& event : transcript())
      if (accept(event)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Reaps the child without blocking every 20 ms; on timeout the stored exitCode_ is returned and
// pid_ is kept, so the destructor stops the process.
int DesktopRun::waitForExit(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // Death by a signal gives -1; for relayed runs, the file's full code replaces the low byte,
      // and a missing or unreadable file gives -1.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (relayed_) {
        std::ifstream relayed(folder_ / "exit-code.txt");
        if (!(relayed >> exitCode_)) exitCode_ = -1;
      }
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  return exitCode_;
}

// Returns the program's whole standard error, for test failure messages; a missing file gives an
// empty string.
std::string DesktopRun::errors() const {
  std::ifstream in(folder_ / "stderr.txt");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zelkor::testing
