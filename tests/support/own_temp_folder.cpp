/*
 * Gives each test process a folder of its own under gtest's TempDir, named prefix + pid + suffix.
 * Before making it, the code deletes folders with the same prefix whose pid belongs to no running
 * process. A process counts as running on Windows when it can be opened and reports STILL_ACTIVE,
 * and elsewhere when /proc/<pid> exists. The cleanup runs once per prefix in each process and is
 * guarded by a mutex, so concurrent callers do not scan together.
 */
#include "tests/support/own_temp_folder.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cctype>
#include <mutex>
#include <set>

namespace zelkor::testing {

namespace {

int OwnProcessId() {
#ifdef _WIN32
  return ::_getpid();
#else
  return ::getpid();
#endif
}

// A pid that cannot be opened, or whose /proc entry cannot be checked, counts as gone. Its folder
// is then removed.
bool ProcessRuns(const std::string& pid) {
#ifdef _WIN32
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(std::stoul(pid)));
  if (process == nullptr) return false;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
#else
  std::error_code error;
  return std::filesystem::exists("/proc/" + pid, error);
#endif
}

// Removes the folders of `prefix` left by processes that no longer run; once per prefix.
void RemoveLeftovers(const std::filesystem::path& base, const std::string& prefix) {
  // Both are function statics, so the record of prefixes already cleaned lasts for the whole
  // process. It is shared by every suffix.
  static std::mutex lock;
  static std::set<std::string> done;
  const std::lock_guard guard(lock);
  if (!done.insert(prefix).second) return;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    const std::string name = entry.path().filename().string();
    // rfind at position 0 is a starts-with test.
    if (name.rfind(prefix, 0) != 0) continue;
    std::size_t end = prefix.size();
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    // A name with no digits right after the prefix is not one of these folders, so it is left
    // alone.
    if (end == prefix.size()) continue;
    const std::string pid = name.substr(prefix.size(), end - prefix.size());
    // The process's own folders are kept, including those made by earlier calls.
    if (pid == std::to_string(OwnProcessId())) continue;
    if (ProcessRuns(pid)) continue;
    // Removal errors go into `error` and are ignored, so a folder still in use elsewhere does not
    // stop the scan.
    std::filesystem::remove_all(entry.path(), error);
  }
}

}  // namespace

std::filesystem::path OwnTempFolder(const std::string& prefix, const std::string& suffix) {
  // The path is made absolute because RunProgram hands these paths to a child that starts in
  // another directory.
  const auto base = std::filesystem::absolute(::testing::TempDir());
  RemoveLeftovers(base, prefix);
  const auto folder = base / (prefix + std::to_string(OwnProcessId()) + suffix);
  // Anything already there under the same name is cleared first. These filesystem calls throw
  // std::filesystem::filesystem_error on failure.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace zelkor::testing
