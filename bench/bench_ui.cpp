// The user-interface loop: latency from a worker's post to its handler on the user-interface
// thread (the path of every progress report and completion), and the processor time the loop
// spends while it only waits for a timer (it must sleep, not spin). Both for the headless and
// the terminal front end, whose waits differ (condition variable, poll on a pipe).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "ui/application.h"
#include "ui/headless_front_end.h"
#include "ui/text_front_end.h"
#include "ui/timer.h"

namespace {

using namespace std::chrono_literals;
using zelkor::platform::SteadyClock;
namespace ui = zelkor::ui;

std::unique_ptr<ui::FrontEnd> makeFrontEnd(int kind) {
  if (kind == 0) return std::make_unique<ui::HeadlessFrontEnd>();
  static std::ostringstream screen;
  return std::make_unique<ui::TextFrontEnd>(0, screen, false);
}

std::unique_ptr<ui::Application> makeApp(const SteadyClock& clock, int kind) {
  ui::Application::Setup setup;
  setup.clock = &clock;
  setup.frontEnd = makeFrontEnd(kind);
  return std::make_unique<ui::Application>(std::move(setup));
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A worker is told to post; the time counted runs from its post to the handler's run.
void BM_PostToHandler(benchmark::State& state) {
  SteadyClock clock;
  auto app = makeApp(clock, static_cast<int>(state.range(0)));
  std::mutex mutex;
  std::condition_variable go;
  int requests = 0;
  bool stop = false;
  std::atomic<std::int64_t> postedAt{0};
  std::thread worker([&] {
    int served = 0;
    for (;;) {
      std::unique_lock lock(mutex);
      go.wait(lock, [&] { return stop || requests > served; });
      if (stop) return;
      ++served;
      lock.unlock();
      postedAt = std::chrono::steady_clock::now().time_since_epoch().count();
      app->post([] {});
    }
  });
  for (auto _ : state) {
    {
      std::lock_guard lock(mutex);
      ++requests;
    }
    go.notify_one();
    state.PauseTiming();
    // Wait for the post without timing the worker's own wake-up.
    while (postedAt.load() == 0) app->waitForWork(std::chrono::steady_clock::now() + 1s);
    state.ResumeTiming();
    app->processPending();
    const auto latency = std::chrono::steady_clock::now().time_since_epoch().count() - postedAt;
    state.SetIterationTime(static_cast<double>(latency) * 1e-9);
    postedAt = 0;
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  go.notify_one();
  worker.join();
}
BENCHMARK(BM_PostToHandler)->Arg(0)->Arg(1)->UseManualTime()->ArgName("text");

// One second of a loop whose only work is a 100 ms timer: processor seconds used per second.
void BM_IdleLoopCpu(benchmark::State& state) {
  SteadyClock clock;
  auto app = makeApp(clock, static_cast<int>(state.range(0)));
  int ticks = 0;
  ui::Timer timer;
  timer.setInterval(100);
  timer.onTimer = [&](ui::Object&) { ++ticks; };
  double cpu = 0;
  for (auto _ : state) {
    const double cpuBefore = threadCpuSeconds();
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
      app->processPending();
      app->waitForWork(end);
    }
    cpu += threadCpuSeconds() - cpuBefore;
  }
  state.counters["cpu_per_second"] = cpu / static_cast<double>(state.iterations());
  state.counters["ticks"] = ticks;
}
BENCHMARK(BM_IdleLoopCpu)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("text")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
