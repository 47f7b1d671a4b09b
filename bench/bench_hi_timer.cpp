// The stopwatch: cost of one reading, and the processor time a one-second wait costs (the
// waits must yield the processor instead of spinning).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "sys/hi_timer.h"
#include "sys/message_pump.h"

namespace {

using zelkor::platform::SteadyClock;
using zelkor::sys::HiTimer;

// Counts processor time of the calling thread only, so the benchmark library's other threads are
// left out; 2 s plus 500,000,000 ns reads as 2.5.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Only differences of this are used, so the steady clock's unspecified epoch does not matter.
double RealSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The timer is started once before the loop, so each iteration times a single Lap reading on a
// running stopwatch.
void BM_Lap(benchmark::State& state) {
  SteadyClock clock;
  HiTimer timer(clock);
  timer.Start(true);
  for (auto _ : state) benchmark::DoNotOptimize(timer.Lap());
}
BENCHMARK(BM_Lap);

// A user-interface thread's pump with nothing to do, as while a flash step waits.
class IdlePump final : public zelkor::sys::MessagePump {
 public:
  void processPending() override {}
  // Nothing ever notifies wake_, so the wait ends only at the deadline (or on a spurious wake-up),
  // and it sleeps instead of spinning.
  void waitForWork(std::chrono::steady_clock::time_point deadline) override {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, deadline);
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
};

void WaitOneSecond(benchmark::State& state, bool withPump) {
  SteadyClock clock;
  IdlePump pump;
  std::optional<zelkor::sys::ScopedThreadPump> registered;
  // With the pump registered for the whole benchmark, the waits run as they would on a
  // user-interface thread; without it, as on a worker.
  if (withPump) registered.emplace(pump);
  double cpu = 0;
  double real = 0;
  for (auto _ : state) {
    const double cpu0 = ThreadCpuSeconds();
    const double real0 = RealSeconds();
    HiTimer timer(clock);
    timer.WaitSeconds(1.0);
    cpu += ThreadCpuSeconds() - cpu0;
    real += RealSeconds() - real0;
  }
  // Share of one core over all iterations: 0.01 s of CPU in 2.0 s of real time gives 0.5; a
  // spinning wait would come close to 100.
  state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / real;
}

void BM_WaitOneSecondOnWorker(benchmark::State& state) {
  WaitOneSecond(state, false);
}
void BM_WaitOneSecondOnUiThread(benchmark::State& state) {
  WaitOneSecond(state, true);
}
// Real time, because the CPU time of a wait that sleeps would be close to zero and would make the
// reported time meaningless.
BENCHMARK(BM_WaitOneSecondOnWorker)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitOneSecondOnUiThread)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
