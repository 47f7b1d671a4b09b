/*
 * Writes the transcript's event lines. Each event becomes one JSON line, built by the fields
 * object and ended with a newline. The line is handed to the sink under a mutex. The file sink
 * writes each line straight to the descriptor with no buffer in between.
 */
#include "ui/transcript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zelkor::ui {

namespace {

// Unbuffered: every line is handed to the system at once.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() { ::close(fd_); }
  // Partial writes continue with the rest, and an interrupted call is retried. Any other failure
  // drops the remainder of the line.
  void write(std::string_view line) {
    while (!line.empty()) {
      const auto n = ::write(fd_, line.data(), static_cast<unsigned>(line.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a full disk must not stop the program; the line is lost
      line.remove_prefix(static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<Transcript> Transcript::openFile(const std::string& path) {
#ifdef _WIN32
  // Binary: the lines end in a line feed alone, as on every other system.
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_BINARY;
#else
  // O_TRUNC empties an existing file first, and O_APPEND puts every write at the end. O_CLOEXEC
  // keeps the descriptor out of started programs.
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC;
#endif
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0)
    throw std::runtime_error(std::string("cannot write the transcript ")
                                 .append(path)
                                 .append(": ")
                                 .append(std::strerror(errno)));
  // Held by shared_ptr because std::function needs a copyable callable and FileSink cannot be
  // copied. The descriptor closes when the last copy of the sink goes.
  auto file = std::make_shared<FileSink>(fd);
  return std::make_unique<Transcript>([file](std::string_view line) { file->write(line); });
}

void Transcript::write(std::string_view name, const JsonObject& fields) {
  // A transcript without a sink builds no line at all.
  if (!sink_) return;
  std::string line = fields.eventLine(name);
  line.append("\n");
  // Only the sink call is locked, so lines from different threads never interleave, while building
  // them stays outside the lock.
  std::lock_guard lock(mutex_);
  sink_(line);
}

void Transcript::status(std::string_view text) {
  write("status", JsonObject().text("text", text));
}

void Transcript::progress(int percent) {
  write("progress", JsonObject().number("percent", percent));
}

void Transcript::restart(bool requested, bool accepted) {
  write("restart", JsonObject().boolean("requested", requested).boolean("accepted", accepted));
}

void Transcript::inhibit(std::string_view state, std::string_view what, std::string_view mode) {
  JsonObject fields;
  fields.text("state", state);
  // Empty optional parts are left out of the object rather than written as empty strings.
  if (!what.empty()) fields.text("what", what);
  if (!mode.empty()) fields.text("mode", mode);
  write("inhibit", fields);
}

void Transcript::exit(int code) {
  write("exit", JsonObject().number("code", code));
}

}  // namespace zelkor::ui
