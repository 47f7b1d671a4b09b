/*
 * Writes the target by way of a hidden temporary in the same folder. The temporary is created with
 * a unique name, filled, given its mode, synced and closed, then renamed over the target, and the
 * folder is synced after that. Any failure up to and including the rename unlinks the temporary
 * and throws FileRefusal.
 */
#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zelkor::tools {

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::optional<std::filesystem::perms> mode) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  std::string name = ".";
  // For "out/fw.bin" the template is "out/.fw.bin.XXXXXX"; mkostemp replaces the six X's in place,
  // so `temporary` must stay a writable buffer.
  name.append(path.filename().string()).append(".XXXXXX");
  std::string temporary = (folder / name).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    throw FileRefusal("cannot create a file in \"" + folder.string() +
                      "\": " + std::strerror(errno));
  }
  auto fail = [&](const char* what, int error) {
    ::unlink(temporary.c_str());
    throw FileRefusal(std::string(what) + " \"" + path.string() + "\": " + std::strerror(error));
  };
  // errno is saved before close, because close may overwrite it and the message must carry the
  // write's own reason.
  auto failOpen = [&](const char* what) {
    const int error = errno;
    ::close(fd);
    fail(what, error);
  };
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // An interrupted write is retried; a zero-byte write is treated as a failure so the loop
    // cannot spin without progress.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failOpen("cannot write");
    written += static_cast<std::size_t>(n);
  }
  // mkstemp makes the file private; without a given mode the output is an ordinary file of its
  // user.
  mode_t bits = 0;
  if (mode) {
    bits = static_cast<mode_t>(*mode & std::filesystem::perms::mask);
  } else {
    // The umask can only be read by setting it, so it is set to 0 and restored at once; with umask
    // 022 the file gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bits = 0666 & ~mask;
  }
  if (::fchmod(fd, bits) != 0) failOpen("cannot set the mode of");
  if (::fsync(fd) != 0) failOpen("cannot flush");
  // From here on the descriptor is closed, so failures go through `fail` and do not close it a
  // second time.
  if (::close(fd) != 0) fail("cannot write", errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot write", errno);
  // The rename itself made durable.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
}

}  // namespace zelkor::tools
