/*
 * Gives the stamper its file access. InputFile accepts only a regular file, checking it both
 * before and after opening it. It records the size and permission bits once, then reads exact
 * ranges with pread. ReadWholeFile builds on it. WriteFileAtomically passes the work to the shared
 * atomic writer and rethrows its refusal as a StampRefusal.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/atomic_file.h"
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
  // O_NONBLOCK keeps the open from waiting if the path became a named pipe after the stat.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) RefuseOpen(path, errno);
  // And again once open, in case the name was given to something else in between.
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    RefuseKind(path, info.st_mode);
  }
  // The size is taken once. If the file shrinks later, read reports that it ends early.
  size_ = static_cast<std::uint64_t>(info.st_size);
  // Kept so the stamped copy can be written with the same bits.
  permissions_ = static_cast<fs::perms>(info.st_mode) & fs::perms::mask;
}

InputFile::~InputFile() {
  ::close(fd_);
}

void InputFile::read(std::uint64_t offset, std::span<std::uint8_t> into) const {
  std::size_t filled = 0;
  while (filled < into.size()) {
    // pread leaves the descriptor's offset alone, so read can be const and can be called at any
    // offset in any order.
    const ssize_t n = ::pread(fd_, into.data() + filled, into.size() - filled,
                              static_cast<off_t>(offset + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      throw StampRefusal("cannot read \"" + path_.string() + "\": " + std::strerror(error));
    }
    // End of file before the range was filled, since the file is shorter than expected.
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
  try {
    tools::WriteFileAtomically(path, bytes, mode);
  } catch (const tools::FileRefusal& refusal) {
    // Callers then need to handle only one error type.
    throw StampRefusal(refusal.what());
  }
}

}  // namespace zelkor::stamp
