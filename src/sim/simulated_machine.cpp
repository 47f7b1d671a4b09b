/*
 * Builds every simulated service from one machine config and wires them to share the clock, store,
 * drives and ports. Members are constructed in declaration order, so each member handed another
 * member receives it already built. Loading a machine file can also turn on recording of drive
 * traffic.
 */
#include "sim/simulated_machine.h"

#include <cstdlib>

#include "platform/recording_drives.h"
#include "sim/machine_file.h"

namespace zelkor::sim {

SimulatedMachine::SimulatedMachine(const MachineConfig& config)
    : config_(config),
      clock_(config.clock.scale, config.clock.performanceCounter),
      facts_(config.os, config.user, config.restart),
      power_(config.power),
      store_(config.store),
      drives_(config.logicalDrives, config.drives, clock_),
      ports_(config.ports, config.drives, drives_, clock_),
      portLibrary_(config_.ports, store_, ports_),
      // A sandbox of the machine's own keeps which drives the device tree took away, as it
      // keeps the registry.
      devices_(config_, drives_,
               config.store.sandbox ? std::optional(store_.sandbox() / "devices") : std::nullopt),
      pci_(config_.pci,
           config.store.sandbox ? std::optional(store_.sandbox() / "pci") : std::nullopt),
      kernelDriver_(config_, store_, drives_, devices_, pci_, ports_, clock_),
      inhibitor_(config_.inhibitor),
      instanceLock_({store_.sandbox() / "zelkor-update.lock"}),
      claims_(
          config_, drives_,
          config.store.sandbox ? std::optional(store_.sandbox() / "media_polling") : std::nullopt) {
  // The ASPI layer exists only when the machine file describes one; otherwise aspi() returns null.
  if (config.aspi) aspi_ = std::make_unique<SimAspiLayer>(*config.aspi, drives_);
}

void SimulatedMachine::recordTo(const std::filesystem::path& file) {
  // The recorder wraps drives_, and opticalDrives() prefers it once set; calling this again
  // replaces the earlier recorder.
  recorder_ = std::make_unique<platform::RecordingOpticalDrives>(drives_, clock_, file);
}

std::unique_ptr<SimulatedMachine> LoadSimulatedMachine(const std::filesystem::path& file) {
  auto machine = std::make_unique<SimulatedMachine>(LoadMachineFile(file));
  if (const char* record = std::getenv("ZELKOR_RECORD"); record && *record) {
    machine->recordTo(record);
  }
  return machine;
}

}  // namespace zelkor::sim
