#pragma once
// Which machine the program runs on: the simulated one that ZELKOR_SIM names, or the real one.
#include <memory>

#include "platform/platform.h"

namespace zelkor::app {

// Throws sim::MachineFileError for a machine file that cannot be used.
std::unique_ptr<platform::Platform> ChooseMachine(const char* simulatedMachineFile);

}  // namespace zelkor::app
