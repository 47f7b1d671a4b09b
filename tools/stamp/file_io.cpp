#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "stamp_error.h"

namespace zelkor::stamp {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) {
    throw StampRefusal("\"" + path.string() + "\" is a directory");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw StampRefusal("cannot open \"" + path.string() + "\": " + std::strerror(errno));
  }
  std::vector<std::uint8_t> bytes;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0) throw StampRefusal("cannot read \"" + path.string() + "\"");
  bytes.resize(static_cast<std::size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
    throw StampRefusal("cannot read \"" + path.string() + "\"");
  }
  return bytes;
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
