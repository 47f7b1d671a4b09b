/*
 * Mirrors run-once registry values as desktop autostart entries. Each value becomes a .desktop
 * file whose Exec line runs the command through pkexec, and the file records the value's name and
 * the whole command line. DesktopAutostartPlace picks the folder, preferring the home of a user
 * who ran the program through pkexec or sudo. RemoveEntriesOfThisRun deletes entries whose
 * recorded command, split by SplitCommandLine, equals the running program and its arguments.
 */
#include "platform/linux/run_once_entries.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zelkor::platform {

namespace {

constexpr std::string_view kFilePrefix = "zelkor-runonce-";
constexpr std::string_view kCommandKey = "X-Zelkor-Command=";

std::optional<uid_t> InvokingUser() {
  // PKEXEC_UID is tried before SUDO_UID. A value counts only if it parses as a whole number and
  // differs from the real user id; otherwise the result is none.
  for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') continue;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end == '\0' && value != static_cast<unsigned long>(getuid())) return uid_t(value);
  }
  return std::nullopt;
}

// The file of value `name`: its name reduced to letters and digits, so that no value name can
// reach outside the folder.
std::filesystem::path EntryFile(const AutostartPlace& place, std::string_view name) {
  std::string file(kFilePrefix);
  for (const char c : name) {
    // Every other byte becomes '_': the name "Check/2" gives zelkor-runonce-Check_2.desktop.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    file += plain ? c : '_';
  }
  return place.folder / (file + ".desktop");
}

// One argument of an Exec line, quoted as the desktop-entry rules want: inside double quotes
// '"', '`', '$' and '\' take a backslash; then the string escape doubles every backslash, and
// '%' (a field code) is doubled.
std::string ExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    // Example: a"b is first quoted as "a\"b", and the string escape then doubles the backslash,
    // giving "a\\"b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string line;
  for (const char c : quoted) {
    if (c == '\\') line += '\\';
    if (c == '%') line += '%';
    line += c;
  }
  return line;
}

// A desktop-entry string value: one line, with backslash escapes.
std::string StringValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    // Only backslash, newline and carriage return are escaped, which keeps the value on a single
    // line.
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '\n') {
      value += "\\n";
    } else if (c == '\r') {
      value += "\\r";
    } else {
      value += c;
    }
  }
  return value;
}

std::string FromStringValue(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Reverses StringValue: \n and \r become control characters again, any other escaped character
    // stands for itself, and a lone trailing backslash is kept.
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      text += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      text += value[i];
    }
  }
  return text;
}

}  // namespace

AutostartPlace DesktopAutostartPlace() {
  AutostartPlace place;
  // Under pkexec or sudo, the invoking user's home and ids are used, so the entry can later be
  // handed over to that user.
  if (const auto user = InvokingUser()) {
    if (const passwd* account = getpwuid(*user); account && account->pw_dir) {
      place.folder = std::filesystem::path(account->pw_dir) / ".config" / "autostart";
      place.owner = account->pw_uid;
      place.group = account->pw_gid;
      return place;
    }
  }
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    place.folder = std::filesystem::path(config) / "autostart";
  } else {
    const char* home = std::getenv("HOME");
    place.folder = std::filesystem::path(home && *home ? home : "/tmp") / ".config" / "autostart";
  }
  return place;
}

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t at = text.find_first_not_of(' ');
  // Only a leading quoted part is kept whole, which allows a program path with spaces; the rest
  // splits at spaces: "\"/opt/my app/x\" -a b" gives three parts, and empty text gives none.
  if (at != std::string_view::npos && text[at] == '"') {
    const std::size_t close = text.find('"', at + 1);
    if (close == std::string_view::npos) return {};  // an unclosed quote names no program
    parts.emplace_back(text.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  while (at < text.size()) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(text.find(' ', at), text.size());
    parts.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return parts;
}

bool WriteRunOnceEntry(const AutostartPlace& place, std::string_view name,
                       std::string_view commandLine) {
  const std::vector<std::string> command = SplitCommandLine(commandLine);
  // A command line that is empty, all spaces, or opens a quote without closing it writes nothing
  // and returns false.
  if (command.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(place.folder, error);
  if (error) return false;
  // The folders a root process made in the user's home belong to the user.
  if (place.owner) {
    // Walks up from the autostart folder, handing each folder to the user, and stops at .config or
    // the filesystem root; chown failures are ignored.
    for (auto folder = place.folder;; folder = folder.parent_path()) {
      [[maybe_unused]] const int ignored = ::chown(folder.c_str(), *place.owner, *place.group);
      if (folder.filename() == ".config" || folder == folder.parent_path()) break;
    }
  }
  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Zelkor firmware update check\n"
        << "Comment=Checks once, after the restart, that the drive reports its new firmware\n"
        << "Exec=pkexec";
  // Each part is quoted separately, so pkexec receives the same arguments that SplitCommandLine
  // found.
  for (const std::string& part : command) entry << ' ' << ExecArgument(part);
  entry << "\n"
        << "NoDisplay=true\n"
        << "X-GNOME-Autostart-enabled=true\n"
        << "X-Zelkor-RunOnce=" << StringValue(name) << "\n"
        << kCommandKey << StringValue(commandLine) << "\n";
  // Written beside and renamed: an entry is whole or absent, and writing it again replaces it.
  const std::filesystem::path file = EntryFile(place, name);
  const std::filesystem::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << entry.str();
    // A failed flush returns before the rename, so any previous entry stays as it was.
    if (!out.flush()) return false;
  }
  if (place.owner) {
    [[maybe_unused]] const int ignored = ::chown(temporary.c_str(), *place.owner, *place.group);
  }
  std::filesystem::rename(temporary, file, error);
  return !error;
}

bool RemoveRunOnceEntry(const AutostartPlace& place, std::string_view name) {
  std::error_code error;
  // remove does not treat a missing file as an error, so deleting a value that has no entry still
  // succeeds.
  std::filesystem::remove(EntryFile(place, name), error);
  return !error;
}

int RemoveEntriesOfThisRun(const AutostartPlace& place, const std::filesystem::path& program,
                           const std::vector<std::string>& arguments) {
  std::vector<std::string> thisRun{program.string()};
  thisRun.insert(thisRun.end(), arguments.begin(), arguments.end());
  std::error_code error;
  int removed = 0;
  for (const auto& item : std::filesystem::directory_iterator(place.folder, error)) {
    const std::string file = item.path().filename().string();
    // Only files with this program's prefix and the .desktop extension are opened.
    if (file.rfind(kFilePrefix, 0) != 0 || item.path().extension() != ".desktop") continue;
    std::ifstream in(item.path());
    std::string line;
    bool matches = false;
    while (std::getline(in, line)) {
      if (line.rfind(kCommandKey, 0) != 0) continue;
      const std::string recorded = FromStringValue(line.substr(kCommandKey.size()));
      // When a file has several command lines, the last one decides; the comparison is made part
      // by part.
      matches = SplitCommandLine(recorded) == thisRun;
    }
    std::error_code ignored;
    // A failed removal is not counted and does not stop the scan.
    if (matches && std::filesystem::remove(item.path(), ignored)) ++removed;
  }
  return removed;
}

}  // namespace zelkor::platform
