// Host time per guarded port operation on the simulated machine's ports, whose devices answer
// without latency, beside the same operation straight on the port space: the difference is
// what the guard and the library's entries add to every port access of the engine.
#include <benchmark/benchmark.h>

#include <memory>

#include "portio/nt_port.h"
#include "portio/port_access.h"
#include "zero_latency_ports.h"

namespace {

using namespace zelkor;

std::unique_ptr<sim::SimulatedMachine> Machine() {
  return bench::ZeroLatencyPortMachine();
}

void BM_DirectStatusRead(benchmark::State& state) {
  auto machine = Machine();
  platform::PortIo& ports = machine->portIo();
  ports.outByte(0x1F6, 0xA0);
  for (auto _ : state) benchmark::DoNotOptimize(ports.inByte(0x1F7));
}
BENCHMARK(BM_DirectStatusRead);

void BM_GuardedStatusRead(benchmark::State& state) {
  auto machine = Machine();
  portio::TNtPort port(machine->store(), machine->systemFacts(), machine->portLibrary());
  portio::SetPortObject(&port);
  portio::WritePortByte(0x1F6, 0xA0);
  for (auto _ : state) benchmark::DoNotOptimize(portio::ReadPortByte(0x1F7));
  portio::SetPortObject(nullptr);
  if (!port.Ready()) state.SkipWithError("the port object is not ready");
}
BENCHMARK(BM_GuardedStatusRead);

void BM_GuardedDataWord(benchmark::State& state) {
  auto machine = Machine();
  portio::TNtPort port(machine->store(), machine->systemFacts(), machine->portLibrary());
  portio::SetPortObject(&port);
  for (auto _ : state) benchmark::DoNotOptimize(portio::ReadPortWord(0x1F0));
  portio::SetPortObject(nullptr);
}
BENCHMARK(BM_GuardedDataWord);

void BM_DirectDataWord(benchmark::State& state) {
  auto machine = Machine();
  platform::PortIo& ports = machine->portIo();
  for (auto _ : state) benchmark::DoNotOptimize(ports.inWord(0x1F0));
}
BENCHMARK(BM_DirectDataWord);

}  // namespace

BENCHMARK_MAIN();
