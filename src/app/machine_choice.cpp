#include "app/machine_choice.h"

#include "platform/linux/linux_platform.h"
#include "sim/simulated_machine.h"

namespace zelkor::app {

std::unique_ptr<platform::Platform> ChooseMachine(const char* simulatedMachineFile) {
  if (simulatedMachineFile != nullptr && *simulatedMachineFile != '\0') {
    return sim::LoadSimulatedMachine(simulatedMachineFile);
  }
  return platform::MakeLinuxPlatform();
}

}  // namespace zelkor::app
