#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "stamp_error.h"

namespace zelkor::stamp {

namespace fs = std::filesystem;

namespace {

// What a file that is not a regular one is, for the refusal.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

[[noreturn]] void RefuseOpen(const fs::path& path, int error) {
  throw StampRefusal("cannot open \"" + path.string() + "\": " + std::strerror(error));
}

[[noreturn]] void RefuseKind(const fs::path& path, mode_t mode) {
  throw StampRefusal("\"" + path.string() + "\" is " + KindOf(mode) +
                     "; only a regular file can be read");
}

}  // namespace

InputFile::InputFile(const fs::path& path) : path_(path) {
  // Looked at before it is opened: opening a named pipe waits for a writer.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) RefuseOpen(path, errno);
  if (!S_ISREG(info.st_mode)) RefuseKind(path, info.st_mode);
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) RefuseOpen(path, errno);
  // And again once open, in case the name was given to something else in between.
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    RefuseKind(path, info.st_mode);
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
  permissions_ = static_cast<fs::perms>(info.st_mode) & fs::perms::mask;
}

InputFile::~InputFile() {
  ::close(fd_);
}

void InputFile::read(std::uint64_t offset, std::span<std::uint8_t> into) const {
  std::size_t filled = 0;
  while (filled < into.size()) {
    const ssize_t n = ::pread(fd_, into.data() + filled, into.size() - filled,
                              static_cast<off_t>(offset + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      throw StampRefusal("cannot read \"" + path_.string() + "\": " + std::strerror(error));
    }
    if (n == 0) throw StampRefusal("cannot read \"" + path_.string() + "\": it ends early");
    filled += static_cast<std::size_t>(n);
  }
}

std::vector<std::uint8_t> InputFile::readAll() const {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
  read(0, bytes);
  return bytes;
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path) {
  return InputFile(path).readAll();
}

void WriteFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes,
                         fs::perms mode) {
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string name = ".";
  name.append(path.filename().string()).append(".XXXXXX");
  std::string temporary = (directory / name).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    throw StampRefusal("cannot create a file in \"" + directory.string() +
                       "\": " + std::strerror(errno));
  }
  auto fail = [&](const std::string& what) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    throw StampRefusal(what + " \"" + path.string() + "\": " + std::strerror(saved));
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write");
    written += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, static_cast<mode_t>(mode & fs::perms::mask)) != 0)
    fail("cannot set the mode of");
  if (::fsync(fd) != 0) fail("cannot flush");
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    throw StampRefusal("cannot write \"" + path.string() + "\": " + std::strerror(saved));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    throw StampRefusal("cannot write \"" + path.string() + "\": " + std::strerror(saved));
  }
  // Make the rename itself durable.
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace zelkor::stamp
