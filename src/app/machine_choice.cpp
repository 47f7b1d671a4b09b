#include "app/machine_choice.h"

#include "sim/simulated_machine.h"

#ifdef _WIN32
#include "platform/windows/windows_platform.h"
#else
#include "app/own_program_path.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/run_once_entries.h"
#endif

namespace zelkor::app {

std::unique_ptr<platform::Platform> ChooseMachine(const char* simulatedMachineFile,
                                                  const std::vector<std::string>& arguments) {
  if (simulatedMachineFile != nullptr && *simulatedMachineFile != '\0') {
    return sim::LoadSimulatedMachine(simulatedMachineFile);
  }
#ifdef _WIN32
  // The system deletes a run-once value before it runs it: nothing to remove here.
  (void)arguments;
  return platform::MakeWindowsPlatform();
#else
  // A run that a run-once entry started removes that entry first, as the system removes a
  // run-once value before it runs it: whatever happens in this run, it is not started again.
  platform::RemoveEntriesOfThisRun(platform::DesktopAutostartPlace(), OwnProgramPath(), arguments);
  return platform::MakeLinuxPlatform();
#endif
}

}  // namespace zelkor::app
