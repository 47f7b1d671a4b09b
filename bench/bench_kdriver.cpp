// The kernel-driver engine against a driver that answers every request at once with success
// and keeps a flash memory behind its block requests: what remains is the host's own cost per
// request and per flashed megabyte (one request per 128-byte block plus one per verified byte,
// so about 1,040,000 requests a megabyte).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kdriver/mtk_driver.h"
#include "sim/simulated_machine.h"

namespace {

using namespace zelkor;

std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

class InstantChannel final : public platform::KernelDriverChannel {
 public:
  explicit InstantChannel(std::vector<std::uint8_t>& flash, std::uint64_t& count)
      : flash_(&flash), count_(&count) {}
  bool request(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
               std::uint32_t& returned) override {
    ++*count_;
    returned = std::uint32_t(out.size());
    std::fill(out.begin(), out.end(), std::uint8_t{1});
    switch (code) {
      case 0x95002444:  // block write
        std::memcpy(flash_->data() + Word(in, 0), in.data() + 8, 128);
        break;
      case 0x9500241C:  // byte read
        out[4] = (*flash_)[Word(in, 0)];
        break;
      case 0x95002428:  // chip identification: BF/D8, 1 MB
        out[0] = 0xBF;
        out[4] = 0xD8;
        break;
      case 0x95002400:  // PCI data: no SiS host bridge
        std::memset(out.data(), 0xFF, out.size());
        break;
      case 0x9500243C:  // identification data without DMA modes
        std::memset(out.data(), 0, 512);
        out[512] = 1;
        break;
      default:
        break;
    }
    return true;
  }

 private:
  std::vector<std::uint8_t>* flash_;
  std::uint64_t* count_;
};

class InstantDriver final : public platform::KernelDriverAccess {
 public:
  bool needsInstalledFiles() const override { return true; }
  bool takesStandInFiles() const override { return true; }
  std::unique_ptr<platform::KernelDriverChannel> open(const std::string&, int&) override {
    return std::make_unique<InstantChannel>(flash, requests);
  }
  std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(0x100000, 0xFF);
  std::uint64_t requests = 0;
};

sim::MachineConfig Config() {
  sim::MachineConfig config;
  // The fixed pauses of the sequence (5 s of machine time) pass in microseconds.
  config.clock.scale = 1e7;
  config.devices.functions = false;
  return config;
}

class Machine final : public platform::Platform {
 public:
  Machine() : sim_(Config()) {}
  platform::Clock& clock() override { return sim_.clock(); }
  platform::SystemFacts& systemFacts() override { return sim_.systemFacts(); }
  platform::PowerSource& power() override { return sim_.power(); }
  platform::SystemStore& store() override { return sim_.store(); }
  platform::OpticalDrives& opticalDrives() override { return sim_.opticalDrives(); }
  platform::AspiLayer* aspi() override { return nullptr; }
  platform::PortIo& portIo() override { return sim_.portIo(); }
  platform::PortLibrary& portLibrary() override { return sim_.portLibrary(); }
  platform::DeviceManager& deviceManager() override { return sim_.deviceManager(); }
  platform::KernelDriverAccess& kernelDriver() override { return driver; }
  InstantDriver driver;

 private:
  sim::SimulatedMachine sim_;
};

// One selection request through the table and the channel.
void BM_Request(benchmark::State& state) {
  Machine machine;
  kdriver::MtkDriver engine(machine);
  // The machine has no device functions: the open gives up, but the channel stays open.
  (void)engine.OpenKernelDriver();
  for (auto _ : state) benchmark::DoNotOptimize(engine.SelectSlot(0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Request);

// A whole flash sequence writing one megabyte.
void BM_FlashMegabyte(benchmark::State& state) {
  Machine machine;
  kdriver::MtkDriver engine(machine);
  (void)engine.OpenKernelDriver();
  std::vector<std::uint8_t> image(0x100000);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(i * 31 + 7);
  flash::_MTKFLASH_PARAMETER parameter;
  parameter.data = image.data();
  parameter.size = std::uint32_t(image.size());
  parameter.primaryMode = 1;
  parameter.messageCallback = [](std::string) {};
  engine.ApplyFlashSettings(parameter);
  std::uint64_t requests = 0;
  for (auto _ : state) {
    const std::uint64_t before = machine.driver.requests;
    engine.RunFlashSequence();
    requests += machine.driver.requests - before;
    if (engine.flashResult != 0) state.SkipWithError("the flash failed");
  }
  state.counters["requests/MB"] = benchmark::Counter(double(requests) / double(state.iterations()));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(image.size()));
}
BENCHMARK(BM_FlashMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
