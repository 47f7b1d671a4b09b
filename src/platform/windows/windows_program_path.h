#pragma once
// The running program's own file, as the system names it (GetModuleFileNameA of the process's
// executable module).
#include <string>

namespace zelkor::platform {

// Empty when the system cannot say.
std::string WindowsProgramPath();

}  // namespace zelkor::platform
