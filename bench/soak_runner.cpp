// The soak run: starts one program N times in a row as its children and measures each run from
// outside, at two exact moments. The child is traced only for that: it stops once right after
// its exec (the descriptors it starts with) and once as it exits, before the kernel closes its
// files (the descriptors it ends with, and its peak resident memory). Prints a table and fails
// (exit 1) when the figures are not flat: every run ended with the expected code, the same
// descriptors open at each start and at each end, and the peak memory of the last runs no higher
// than that of the first ones.
//
//   soak_runner RUNS EXPECTED-EXIT-STATUS PROGRAM [ARGUMENTS...]
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace {

struct Run {
  int status = -1;   // exit status, or -1 when the program did not exit by itself
  long peakKiB = 0;  // VmHWM at the exit stop
  int descriptorsAtStart = 0;
  int descriptorsAtEnd = 0;
  std::vector<std::string> endTargets;  // what the descriptors at the end point to
};

std::vector<std::string> Descriptors(pid_t pid) {
  std::vector<std::string> targets;
  std::error_code error;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    // A pipe or socket carries its inode number; the kind is what compares between runs.
    if (const auto colon = target.find(":["); colon != std::string::npos) target.resize(colon);
    targets.push_back(entry.path().filename().string() + " -> " + target);
  }
  std::sort(targets.begin(), targets.end(), [](const std::string& a, const std::string& b) {
    return std::atoi(a.c_str()) < std::atoi(b.c_str());
  });
  return targets;
}

long StatusKiB(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return 0;
}

Run RunOnce(char** argv) {
  Run run;
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("soak_runner: fork");
    std::exit(2);
  }
  if (pid == 0) {
    // The program's own output is not the benchmark's.
    const int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, 0);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    ::close(quiet);
    // Only what every program starts with: the runner's other descriptors are not the run's.
    ::close_range(3, ~0U, 0);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execv(argv[0], argv);
    std::_Exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);  // the stop after the exec
  if (!WIFSTOPPED(status)) return run;
  run.descriptorsAtStart = int(Descriptors(pid).size());
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  for (;;) {
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) < 0) break;
    if (WIFEXITED(status)) {
      run.status = WEXITSTATUS(status);
      break;
    }
    if (WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    int signal = WSTOPSIG(status);
    if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      const std::vector<std::string> targets = Descriptors(pid);
      run.descriptorsAtEnd = int(targets.size());
      run.endTargets = targets;
      run.peakKiB = StatusKiB(pid, "VmHWM");
      signal = 0;
    } else if (signal == SIGTRAP) {
      signal = 0;
    }
    ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(long(signal)));
  }
  return run;
}

long Mean(const std::vector<Run>& runs, std::size_t from, std::size_t to) {
  long sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += runs[i].peakKiB;
  return sum / long(to - from);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: soak_runner RUNS EXPECTED-EXIT-STATUS PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  const int expected = std::atoi(argv[2]);
  if (count < 2) {
    std::fprintf(stderr, "soak_runner: at least two runs\n");
    return 2;
  }
  const int ownAtStart = int(Descriptors(::getpid()).size());
  const long ownRssAtStart = StatusKiB(::getpid(), "VmRSS");

  std::vector<Run> runs;
  for (int i = 0; i < count; ++i) runs.push_back(RunOnce(argv + 3));

  std::printf("%6s %6s %14s %10s %10s\n", "run", "exit", "peak RSS KiB", "fds start", "fds end");
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The first few, every twentieth and the last: enough to see a trend, short to read.
    if (i >= 3 && (i + 1) % 20 != 0 && i + 1 != runs.size()) continue;
    const Run& r = runs[i];
    std::printf("%6zu %6d %14ld %10d %10d\n", i + 1, r.status, r.peakKiB, r.descriptorsAtStart,
                r.descriptorsAtEnd);
  }

  const auto [low, high] = std::minmax_element(
      runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.peakKiB < b.peakKiB; });
  const std::size_t tenth = std::max<std::size_t>(1, runs.size() / 10);
  const long first = Mean(runs, 0, tenth);
  const long last = Mean(runs, runs.size() - tenth, runs.size());
  const int ownAtEnd = int(Descriptors(::getpid()).size());
  const long ownRssAtEnd = StatusKiB(::getpid(), "VmRSS");
  std::printf(
      "\n%d runs: peak RSS %ld..%ld KiB; mean of the first %zu runs %ld KiB, of the last "
      "%zu %ld KiB\n",
      count, low->peakKiB, high->peakKiB, tenth, first, tenth, last);
  std::printf("descriptors at each run's start %d, at its end %d:\n",
              runs.front().descriptorsAtStart, runs.front().descriptorsAtEnd);
  for (const std::string& target : runs.front().endTargets) std::printf("  %s\n", target.c_str());
  std::printf(
      "this runner: %d descriptors and %ld KiB resident before the runs, %d and %ld KiB "
      "after\n",
      ownAtStart, ownRssAtStart, ownAtEnd, ownRssAtEnd);

  std::vector<std::string> faults;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    const std::string which = "run " + std::to_string(i + 1);
    if (r.status != expected) {
      faults.push_back(which + " ended with " + std::to_string(r.status) + ", not " +
                       std::to_string(expected));
    }
    if (r.descriptorsAtStart != runs.front().descriptorsAtStart ||
        r.endTargets != runs.front().endTargets) {
      faults.push_back(which + " had other descriptors open than run 1");
    }
  }
  // Allocation patterns differ a little between runs (threads, timing); a leak grows steadily.
  constexpr long kToleranceKiB = 1024;
  if (last > first + kToleranceKiB) {
    faults.push_back("the peak memory grew by " + std::to_string(last - first) + " KiB");
  }
  if (ownAtEnd != ownAtStart) faults.push_back("the runner itself kept descriptors");
  if (faults.empty()) {
    std::printf("flat: the same descriptors at every start and end, peak memory steady\n");
    return 0;
  }
  for (std::size_t i = 0; i < faults.size() && i < 10; ++i) {
    std::printf("NOT FLAT: %s\n", faults[i].c_str());
  }
  return 1;
}
