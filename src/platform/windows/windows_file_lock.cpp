// The lock file of the instance lock on Windows: a byte-range lock, which the system releases
// with the handle when its holder ends in any way, as flock does on Linux.
#include <windows.h>

#include <system_error>

#include "platform/instance_lock.h"

namespace zelkor::platform {

namespace {

class FileLock final : public HeldInstanceLock {
 public:
  explicit FileLock(HANDLE file) : file_(file) {}
  ~FileLock() override { CloseHandle(file_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  HANDLE file_;
};

std::string Describe(DWORD error) {
  return std::system_category().message(static_cast<int>(error));
}

}  // namespace

InstanceLockResult LockFileAt(const std::vector<std::filesystem::path>& places) {
  InstanceLockResult result;
  result.problem = "no place for the lock file";
  for (const std::filesystem::path& file : places) {
    result.file = file;
    // Shared opening: the lock, not the opening, tells who holds it.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      result.problem = "cannot open " + file.string() + ": " + Describe(GetLastError());
      continue;
    }
    OVERLAPPED whole{};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
      result.state = InstanceLockState::Held;
      result.lock = std::make_unique<FileLock>(handle);
      result.problem.clear();
      return result;
    }
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION) {
      result.state = InstanceLockState::Busy;
      result.problem.clear();
      return result;
    }
    result.problem = "cannot lock " + file.string() + ": " + Describe(error);
  }
  return result;
}

}  // namespace zelkor::platform
