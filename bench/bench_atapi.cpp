// The ATAPI device: what SendCommand adds on top of the transport call itself, and the host
// time of a whole 2 MB standard flash plus its verification against a simulated drive that
// answers at once, with the clock's fixed pauses taken out.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "atapi/atapi_device.h"
#include "sim/drive/firmware_builder.h"
#include "sim/simulated_machine.h"

namespace {

using namespace zelkor;

class Facts final : public platform::SystemFacts {
 public:
  platform::OsFamily family() const override { return platform::OsFamily::WinNT; }
  std::optional<bool> queryWow64() const override { return false; }
  platform::AdministratorsMembership administratorsMembership() const override { return {}; }
  platform::PrivilegeStep enableShutdownPrivilege() override {
    return platform::PrivilegeStep::Enabled;
  }

 protected:
  bool performRestart() override { return false; }
};

// A drive that answers every command Good at once, moving the data asked for.
class InstantHandle final : public platform::DriveHandle {
 public:
  platform::ScsiOutcome execute(const platform::ScsiCommand& command) override {
    platform::ScsiOutcome outcome;
    outcome.transportOk = true;
    outcome.transferred = static_cast<std::uint32_t>(command.data.size());
    return outcome;
  }
  std::optional<platform::AddressAnswer> queryAddress() override {
    return platform::AddressAnswer{true, {1, 0, 0, 0}};
  }
};

class InstantDrives final : public platform::OpticalDrives {
 public:
  std::optional<std::vector<std::string>> logicalDriveRoots() const override {
    return std::vector<std::string>{"D:\\"};
  }
  platform::DriveType driveType(const std::string&) const override {
    return platform::DriveType::CdRom;
  }
  platform::OpenedDrive open(const std::string&) override {
    return {std::make_unique<InstantHandle>(), 0};
  }
};

// Real time for the work, none for the waits: a wait jumps the machine's time forward to its
// end at once.
class SkippingClock final : public platform::Clock {
 public:
  std::chrono::nanoseconds now() const override {
    return std::chrono::steady_clock::now() - origin_ + std::chrono::nanoseconds(skipped_.load());
  }
  std::chrono::steady_clock::time_point realTimeAt(
      std::chrono::nanoseconds machineTime) const override {
    const auto ahead = machineTime - now();
    if (ahead.count() > 0) skipped_ += ahead.count();
    return std::chrono::steady_clock::now();
  }
  bool hasPerformanceCounter() const override { return true; }

 private:
  std::chrono::steady_clock::time_point origin_ =
      std::chrono::steady_clock::now() - std::chrono::seconds(1);
  mutable std::atomic<std::int64_t> skipped_{0};
};

struct InstantDevice {
  InstantDevice() {
    atapi::DeviceServices services;
    services.clock = &clock;
    services.facts = &facts;
    services.drives = &drives;
    device = std::make_unique<atapi::AtapiDevice>(services);
    device->SelectDrive(0);
  }
  platform::SteadyClock clock;
  Facts facts;
  InstantDrives drives;
  std::unique_ptr<atapi::AtapiDevice> device;
};

// The transport call alone: the baseline the device's overhead is measured against.
void BM_TransportCall(benchmark::State& state) {
  // Called through the interface, as the device calls it.
  std::unique_ptr<platform::DriveHandle> handle = std::make_unique<InstantHandle>();
  platform::DriveHandle* target = handle.get();
  benchmark::DoNotOptimize(target);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)));
  platform::ScsiCommand command;
  command.cdb = {0xDF, 0x83, 0, 0, 0xFF};
  command.direction = buffer.empty() ? platform::DataDirection::None : platform::DataDirection::In;
  command.data = buffer;
  command.timeoutSeconds = 108000;
  for (auto _ : state) benchmark::DoNotOptimize(target->execute(command));
}
BENCHMARK(BM_TransportCall)->Arg(0)->Arg(128);

void BM_SendCommand(benchmark::State& state) {
  InstantDevice d;
  const auto length = static_cast<std::uint32_t>(state.range(0));
  const atapi::Cdb cdb{0xDF, 0x83, 0, 0, 0xFF};
  const auto direction = length ? platform::DataDirection::In : platform::DataDirection::None;
  for (auto _ : state) benchmark::DoNotOptimize(d.device->SendCommand(cdb, direction, length));
}
BENCHMARK(BM_SendCommand)->Arg(0)->Arg(128);

// FlashImage and VerifyFlash of a 2 MB image on a simulated drive: 1 profile upload, 512
// block writes with read-back, programming, 16384 flash reads. The device's clock skips its
// waits, so the 1 s and 3 s pauses and the 1000 ms sleep cost nothing.
void BM_FlashAndVerify2MB(benchmark::State& state) {
  sim::MachineConfig config;
  sim::DriveConfig drive;
  drive.root = "D:\\";
  drive.id = "D:\\";
  drive.powerOnAttention = false;
  config.drives = {drive};
  sim::SimulatedMachine machine(config);
  machine.drive(0).setLogging(false);
  Facts facts;
  SkippingClock clock;
  atapi::DeviceServices services = atapi::DeviceServices::Of(machine);
  services.facts = &facts;
  services.clock = &clock;
  atapi::AtapiDevice device(services);
  device.SelectDrive(0);
  sim::FirmwareSpec spec;
  spec.identity = {"DVDRW", "18X18X12X", "ZA34", ""};
  const auto image = sim::BuildFirmware(spec);
  for (auto _ : state) {
    if (!device.FlashImage(image, false, false) || !device.VerifyFlash(image, false)) {
      state.SkipWithError("the flash did not succeed");
      break;
    }
  }
  // Flashed (and read back) megabytes per second of host time: the reader's time per megabyte.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
  state.counters["host_ms_per_flashed_MB"] =
      benchmark::Counter(static_cast<double>(state.iterations() * image.size()) / (1024.0 * 1024.0),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlashAndVerify2MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
