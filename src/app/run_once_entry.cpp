/*
 * Builds the re-check command line and stores it as the run-once value that starts this program
 * again at the next logon.
 */
#include "app/run_once_entry.h"

namespace zelkor::app {

std::string RecheckCommand(std::string_view programPath, int position, std::string_view revision) {
  std::string command = "\"";
  command.append(programPath).append("\" ").append(kRecheckSwitch).append(" ");
  // For path /opt/zelkor, position 2 and revision 1.05 the result is "/opt/zelkor" /OVCHECK 2
  // 1.05; the revision is appended unquoted.
  command.append(std::to_string(position)).append(" ").append(revision);
  return command;
}

bool WriteRunOnceEntry(platform::SystemStore& store, std::string_view command) {
  if (!store.createKey(platform::kRunOnceKey)) return false;
  return store.writeValue(platform::kRunOnceKey, kRunOnceValueName, std::string(command));
}

}  // namespace zelkor::app
