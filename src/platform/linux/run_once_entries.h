#pragma once
// Run-once entries of a Linux desktop. Linux has no run-once registry key: a value written
// there becomes an XDG autostart entry of the desktop user, started at the next graphical logon
// through pkexec (the system's privilege prompt for desktop programs, since the program needs
// root), and the run it starts removes it at once, as Windows removes a run-once value before
// it runs it.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor::platform {

struct AutostartPlace {
  std::filesystem::path folder;  // .../autostart
  std::optional<uid_t> owner;    // the desktop user, when this process runs for another
  std::optional<gid_t> group;
};

// The autostart folder of the desktop user: the user pkexec or sudo runs this program for
// (PKEXEC_UID, SUDO_UID) when that is another user, else this process's own
// ($XDG_CONFIG_HOME/autostart, or ~/.config/autostart).
AutostartPlace DesktopAutostartPlace();

// Splits a command line as a run-once value holds it: a first element in double quotes may
// hold blanks ("\"/opt/my tools/zelkor\" /OVCHECK 0 ZA36"); the rest splits at blanks.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Writes (or replaces) the entry for value `name`; false when it cannot be written.
bool WriteRunOnceEntry(const AutostartPlace& place, std::string_view name,
                       std::string_view commandLine);
// Removes the entry for value `name`; true when there is none afterwards.
bool RemoveRunOnceEntry(const AutostartPlace& place, std::string_view name);
// Removes every entry whose command is this run's (`program` with `arguments`): called as the
// program starts. Returns how many were removed.
int RemoveEntriesOfThisRun(const AutostartPlace& place, const std::filesystem::path& program,
                           const std::vector<std::string>& arguments);

}  // namespace zelkor::platform
