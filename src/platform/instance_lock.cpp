#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelkor::platform {

namespace {

class FileLock final : public HeldInstanceLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock() override { ::close(fd_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

// Read-only is enough for the lock and works on a file another user created. The file is opened
// before it is created, since a sticky shared folder may refuse O_CREAT on another user's file.
int OpenLockFile(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // Readable for every user whatever the umask, so that their programs can lock it too.
  if (fd >= 0) ::fchmod(fd, 0644);
  return fd;
}

}  // namespace

InstanceLockResult LockFileAt(const std::vector<std::filesystem::path>& places) {
  InstanceLockResult result;
  result.problem = "no place for the lock file";
  for (const std::filesystem::path& file : places) {
    result.file = file;
    const int fd = OpenLockFile(file);
    if (fd < 0) {
      result.problem = "cannot open " + file.string() + ": " + std::strerror(errno);
      continue;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      result.state = InstanceLockState::Held;
      result.lock = std::make_unique<FileLock>(fd);
      result.problem.clear();
      return result;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      result.state = InstanceLockState::Busy;
      result.problem.clear();
      return result;
    }
    result.problem = "cannot lock " + file.string() + ": " + std::strerror(error);
  }
  return result;
}

}  // namespace zelkor::platform
