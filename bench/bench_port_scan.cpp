// The start-up scan of a port-level release on a machine whose two legacy channels carry no
// device, at real machine speed: how long the user waits behind the please-wait window, and how
// much of a core the scan takes meanwhile (the benchmark's CPU column).
#include <benchmark/benchmark.h>

#include <memory>

#include "portio/serial_driver.h"
#include "sim/simulated_machine.h"

namespace {

using namespace zelkor;

void BM_ScanOfTwoEmptyLegacyChannels(benchmark::State& state) {
  sim::MachineConfig config;
  sim::SimulatedMachine machine(config);
  auto engine = std::make_unique<portio::TSerialDriver>(machine);
  engine->CreatePortHelpers();
  for (auto _ : state) {
    engine->ScanDrives(false);
    benchmark::DoNotOptimize(engine->driveCount);
  }
  state.counters["drives"] = static_cast<double>(engine->driveCount);
}
BENCHMARK(BM_ScanOfTwoEmptyLegacyChannels)->Unit(benchmark::kMillisecond)->Iterations(3);
// (The engine's end, with its fixed wait for the system to find the drives again, comes after
// the timed loop.)

}  // namespace
BENCHMARK_MAIN();
