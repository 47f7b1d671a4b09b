#pragma once
// Which machine the program runs on: the simulated one that ZELKOR_SIM names, or the real one.
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zelkor::app {

// Throws sim::MachineFileError for a machine file that cannot be used. `arguments` are the
// program's own (without its name): on Linux a run-once entry that started this run is removed.
std::unique_ptr<platform::Platform> ChooseMachine(const char* simulatedMachineFile,
                                                  const std::vector<std::string>& arguments);

}  // namespace zelkor::app
