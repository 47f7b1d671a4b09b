#pragma once
// Runs in a throw-away Linux guest whose IDE bus carries QEMU's emulated DVD drive (the shared
// tools beside the project), so that the real Linux paths meet a drive model written elsewhere.
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace zelkor::testing {

// Why the guest cannot run here (no QEMU, no kernel image, no shared tools, a sanitizer build),
// or empty when it can.
std::string GuestUnavailable();

// Runs the guest tool with `arguments` (its options, then the program and its arguments).
ProgramRun InGuest(std::vector<std::string> arguments);

}  // namespace zelkor::testing
