// A whole serial-flash update of a 2 MB part (EF/14, window layout A) on the simulated drive
// whose ports answer without latency and whose chip's erase and program times pass a million
// times faster than real time: what remains is the host's own cost. Reported per update: the
// port operations it takes, and the host time per flashed megabyte.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "portio/nt_port.h"
#include "portio/port_access.h"
#include "portio/serial_flash.h"
#include "zero_latency_ports.h"

namespace {

using namespace zelkor;
using namespace std::chrono_literals;

// The register offsets +3, +6 and +7 used below are relative to this base, and kSelect is the
// value written to the select register at +6.
constexpr std::uint16_t kBase = 0x1F0;
constexpr std::uint8_t kSelect = 0xA0;
constexpr std::uint32_t kImageSize = 0x200000;

// Counts every port operation that reaches the machine through the port library.
class CountingPorts final : public platform::PortIo {
 public:
  // Forwards each of the four port operations to the inner port space and counts it; ready()
  // passes through uncounted.
  explicit CountingPorts(platform::PortIo& inner) : inner_(&inner) {}
  bool ready() const override { return inner_->ready(); }
  std::uint8_t inByte(std::uint16_t port) override {
    ++count;
    return inner_->inByte(port);
  }
  void outByte(std::uint16_t port, std::uint8_t value) override {
    ++count;
    inner_->outByte(port, value);
  }
  std::uint16_t inWord(std::uint16_t port) override {
    ++count;
    return inner_->inWord(port);
  }
  void outWord(std::uint16_t port, std::uint16_t value) override {
    ++count;
    inner_->outWord(port, value);
  }
  std::uint64_t count = 0;

 private:
  platform::PortIo* inner_;
};

class CountingLibrary final : public platform::PortLibrary {
 public:
  explicit CountingLibrary(platform::PortLibrary& inner) : inner_(&inner) {}
  bool needsInstalledFiles() const override { return inner_->needsInstalledFiles(); }
  bool takesStandInFiles() const override { return inner_->takesStandInFiles(); }
  // A failed load returns nullptr and counts nothing. Each successful load replaces ports_, so
  // count() covers only the most recently loaded library.
  std::unique_ptr<platform::LoadedPortLibrary> load(std::string_view name) override {
    auto loaded = inner_->load(name);
    if (!loaded) return nullptr;
    ports_ = std::make_unique<CountingPorts>(loaded->ports());
    return std::make_unique<Loaded>(std::move(loaded), *ports_);
  }
  // Zero until a library has been loaded.
  std::uint64_t count() const { return ports_ ? ports_->count : 0; }

 private:
  // Keeps the inner loaded library alive and answers exports and state from it; only the port
  // space is swapped for the counting one.
  class Loaded final : public platform::LoadedPortLibrary {
   public:
    Loaded(std::unique_ptr<platform::LoadedPortLibrary> inner, CountingPorts& ports)
        : inner_(std::move(inner)), ports_(&ports) {}
    bool hasExport(std::string_view name) const override { return inner_->hasExport(name); }
    std::int32_t lastState(std::span<char> text) override { return inner_->lastState(text); }
    platform::PortIo& ports() override { return *ports_; }

   private:
    std::unique_ptr<platform::LoadedPortLibrary> inner_;
    CountingPorts* ports_;
  };

  platform::PortLibrary* inner_;
  std::unique_ptr<CountingPorts> ports_;
};

// Goes to the machine's ports directly, not through the counting library, so entering flash mode
// is left out of the counts. There are up to 30 tries 50 ms of machine time apart, 1.5 s at most.
// Success means the status register reads exactly 0x72.
bool EnterFlashMode(sim::SimulatedMachine& machine) {
  platform::PortIo& ports = machine.portIo();
  ports.outByte(kBase + 6, kSelect);
  for (int attempt = 0; attempt < 30; ++attempt) {
    ports.outByte(kBase + 3, 0x2A);
    ports.outByte(kBase + 7, 0x80);
    machine.clock().sleepFor(50ms);
    if (ports.inByte(kBase + 7) == 0x72) return true;
  }
  return false;
}

void BM_SerialFlashUpdateTwoMegabytes(benchmark::State& state) {
  auto machine = bench::ZeroLatencyPortMachine(1'000'000.0);  // 2 MB flash: the part EF/14
  CountingLibrary library(machine->portLibrary());
  // The port object loads its library through the counting wrapper, so every port operation of the
  // update reaches CountingPorts.
  portio::TNtPort port(machine->store(), machine->systemFacts(), library);
  // A process-wide setting; every exit path below sets it back to nullptr.
  portio::SetPortObject(&port);
  if (!port.Ready() || !EnterFlashMode(*machine)) {
    portio::SetPortObject(nullptr);
    state.SkipWithError("the drive did not enter flash mode");
    return;
  }
  std::vector<std::uint8_t> image(kImageSize);
  // The term i >> 11 changes every 2048 bytes, so blocks differ from each other. At i = 2048, 2048
  // * 131 is a multiple of 256, so the byte is 1.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(i * 131 + (i >> 11));

  portio::SerialFlash flash(machine->clock());
  std::uint64_t operations = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    const std::uint64_t before = library.count();
    const auto start = std::chrono::steady_clock::now();
    // State, task file and image are set again in each iteration, so every update starts the same
    // way.
    flash.ResetFlashState();
    flash.SetTaskFile(kBase, kSelect);
    flash.SetImage(image.data(), kImageSize);
    std::int32_t result = 0;
    // UpdateFlash runs only when CheckFlashType succeeds.
    const bool done = flash.CheckFlashType() && flash.UpdateFlash(result);
    // Measured here with its own clock, so the per-megabyte figure covers only the update and not
    // the loop's bookkeeping.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    operations += library.count() - before;
    if (!done) {
      state.SkipWithError("the update failed");
      break;
    }
  }
  portio::SetPortObject(nullptr);
  const double updates = static_cast<double>(state.iterations());
  // 0x200000 / 2^20 = 2, so three updates in 0.6 s give 600 / (3 * 2) = 100 ms per megabyte.
  const double megabytes = kImageSize / double(1 << 20);
  state.counters["port_ops_per_update"] = static_cast<double>(operations) / updates;
  state.counters["host_ms_per_MB"] = seconds * 1000.0 / (updates * megabytes);
}
BENCHMARK(BM_SerialFlashUpdateTwoMegabytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
