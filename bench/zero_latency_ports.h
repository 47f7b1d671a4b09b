#pragma once
// The machine the port benchmarks measure on: one drive on the primary channel whose task file
// answers without latency, ready at once. A clock running `clockScale` times faster than real
// time makes the drive's own waits (its flash chip erasing or programming) negligible too.
#include <memory>

#include "sim/simulated_machine.h"

namespace zelkor::bench {

inline std::unique_ptr<sim::SimulatedMachine> ZeroLatencyPortMachine(double clockScale = 1.0) {
  sim::MachineConfig config;
  config.clock.scale = clockScale;
  sim::DriveConfig drive;
  drive.id = drive.root = "D:\\";
  drive.ide = sim::IdeSlot{0x1F0, 0};
  drive.ideResetSeconds = 0.0;
  drive.powerOnAttention = false;
  config.drives.push_back(drive);
  return std::make_unique<sim::SimulatedMachine>(config);
}

}  // namespace zelkor::bench
