#pragma once
// The wizard's re-check after the restart: a run-once entry that starts this program again at
// the next logon with the chosen list position and the revision the drive should then report.
#include <string>
#include <string_view>

#include "platform/system_store.h"

namespace zelkor::app {

inline constexpr std::string_view kRunOnceValueName = "OVFWUpdate";
inline constexpr std::string_view kRecheckSwitch = "/OVCHECK";

// The command the entry runs. The program's path is quoted: the system splits an unquoted
// command at its first blank, so a path with blanks would start another program.
std::string RecheckCommand(std::string_view programPath, int position, std::string_view revision);

// Opens the key (creating it when missing) and writes the value only when the key opened; true
// when the value was written. Writing again replaces the value.
bool WriteRunOnceEntry(platform::SystemStore& store, std::string_view command);

}  // namespace zelkor::app
