#pragma once
// Where the running program lives, as the system would start it again.
#include <string>

namespace zelkor::app {

// The absolute path of the running executable: on Linux the link the kernel keeps for the
// process (the name it was started by, made absolute, when that link cannot be read), on Windows
// the file name of the process's executable module.
std::string OwnProgramPath();

}  // namespace zelkor::app
