#pragma once
// The machine the port benchmarks measure on: one drive on the primary channel whose task file
// answers without latency, ready at once.
#include <memory>

#include "sim/simulated_machine.h"

namespace zelkor::bench {

inline std::unique_ptr<sim::SimulatedMachine> ZeroLatencyPortMachine() {
  sim::MachineConfig config;
  sim::DriveConfig drive;
  drive.id = drive.root = "D:\\";
  drive.ide = sim::IdeSlot{0x1F0, 0};
  drive.ideResetSeconds = 0.0;
  drive.powerOnAttention = false;
  config.drives.push_back(drive);
  return std::make_unique<sim::SimulatedMachine>(config);
}

}  // namespace zelkor::bench
