// Host time per port operation on the simulated machine's ports, whose devices answer without
// latency: a status read, a register write, a word of a data phase, a read of an empty channel
// and of a port nothing decodes. Whatever the port-level engine adds comes on top of these.
#include <benchmark/benchmark.h>

#include <memory>

#include "zero_latency_ports.h"

namespace {

using namespace zelkor;

std::unique_ptr<sim::SimulatedMachine> Machine() {
  return bench::ZeroLatencyPortMachine();
}

void BM_StatusRead(benchmark::State& state) {
  auto machine = Machine();
  platform::PortIo& ports = machine->portIo();
  ports.outByte(0x1F6, 0xA0);
  for (auto _ : state) benchmark::DoNotOptimize(ports.inByte(0x1F7));
}
BENCHMARK(BM_StatusRead);

void BM_SelectWrite(benchmark::State& state) {
  auto machine = Machine();
  platform::PortIo& ports = machine->portIo();
  for (auto _ : state) ports.outByte(0x1F6, 0xA0);
}
BENCHMARK(BM_SelectWrite);

void BM_EmptyChannelStatusRead(benchmark::State& state) {
  auto machine = Machine();
  platform::PortIo& ports = machine->portIo();
  ports.outByte(0x176, 0xA0);
  for (auto _ : state) benchmark::DoNotOptimize(ports.inByte(0x177));
}
BENCHMARK(BM_EmptyChannelStatusRead);

void BM_UndecodedPortRead(benchmark::State& state) {
  auto machine = Machine();
  platform::PortIo& ports = machine->portIo();
  for (auto _ : state) benchmark::DoNotOptimize(ports.inByte(0x80));
}
BENCHMARK(BM_UndecodedPortRead);

// READ BUFFER of 64 KiB through PACKET in pieces of 0xFFFE bytes: the cost per port operation
// of a whole command, the drive's own work included.
void BM_DataInPerPortOperation(benchmark::State& state) {
  auto machine = Machine();
  platform::PortIo& ports = machine->portIo();
  const std::uint8_t cdb[12] = {0x3C, 0x01, 0x01, 0, 0, 0, 0x01, 0x00, 0x00, 0, 0, 0};
  std::int64_t operations = 0;
  for (auto _ : state) {
    ports.outByte(0x1F6, 0xA0);
    ports.outByte(0x1F1, 0);
    ports.outByte(0x1F4, 0xFE);
    ports.outByte(0x1F5, 0xFF);
    ports.outByte(0x1F7, 0xA0);
    operations += 5;
    while ((ports.inByte(0x1F7) & 0x89) != 0x08) ++operations;
    for (int i = 0; i < 12; i += 2) ports.outWord(0x1F0, std::uint16_t(cdb[i] | (cdb[i + 1] << 8)));
    operations += 7;
    while (true) {
      const std::uint8_t status = ports.inByte(0x1F7);
      ++operations;
      if (status & 0x80) continue;
      if (!(status & 0x08)) break;
      const int count = ports.inByte(0x1F4) | (ports.inByte(0x1F5) << 8);
      operations += 2;
      for (int i = 0; i < count / 2; ++i) benchmark::DoNotOptimize(ports.inWord(0x1F0));
      operations += count / 2;
    }
  }
  state.counters["ns_per_port_op"] = benchmark::Counter(
      double(operations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["port_ops"] = double(operations) / double(state.iterations());
}
BENCHMARK(BM_DataInPerPortOperation);

}  // namespace

BENCHMARK_MAIN();
