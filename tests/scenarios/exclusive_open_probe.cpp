// Run inside the guest, beside the program: watches a drive's media-change polling and, the
// first time it reads 0 (paused), tries an exclusive open of the drive, as another program
// would, and writes what it saw to OUT-FILE. Gives up after SECONDS.
//   exclusive_open_probe DRIVE OUT-FILE SECONDS      (DRIVE: sr0)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string FirstLine(const std::string& file) {
  char buffer[64] = {};
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  std::string text(buffer, n > 0 ? std::size_t(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: exclusive_open_probe DRIVE OUT-FILE SECONDS\n");
    return 2;
  }
  const std::string drive = argv[1];
  const std::string polling = "/sys/block/" + drive + "/events_poll_msecs";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
  std::string report = "the polling was never paused\n";
  while (std::chrono::steady_clock::now() < deadline) {
    if (FirstLine(polling) == "0") {
      const int fd = ::open(("/dev/" + drive).c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
      const int error = errno;
      report = "polling paused: 0\nsecond exclusive open: ";
      report += fd >= 0 ? std::string("granted") : std::string("refused, ") + std::strerror(error);
      report += '\n';
      if (fd >= 0) ::close(fd);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (FILE* out = std::fopen(argv[2], "w")) {
    std::fputs(report.c_str(), out);
    std::fclose(out);
  }
  return 0;
}
