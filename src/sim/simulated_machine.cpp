#include "sim/simulated_machine.h"

#include "sim/machine_file.h"

namespace zelkor::sim {

SimulatedMachine::SimulatedMachine(const MachineConfig& config)
    : config_(config),
      clock_(config.clock.scale, config.clock.performanceCounter),
      facts_(config.os, config.user, config.restart),
      power_(config.power),
      store_(config.store) {}

std::unique_ptr<SimulatedMachine> LoadSimulatedMachine(const std::filesystem::path& file) {
  return std::make_unique<SimulatedMachine>(LoadMachineFile(file));
}

}  // namespace zelkor::sim
