// How long stamping a release takes: four 1 MiB images filling the 4 MiB image area, stamped
// in memory, and the whole zelkor-stamp run on an executable (read, stamp, write and flush).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "image/example_block.h"
#include "image/stamped_area.h"
#include "sample_firmware.h"
#include "stamp_tool.h"
#include "stamper.h"

namespace {

namespace fs = std::filesystem;
using namespace zelkor;

// A 1 MiB sample firmware made from the given seed. The stamping benchmarks below use seeds 1 to
// kMaxImages.
std::vector<std::uint8_t> Firmware(std::uint32_t seed) {
  samplefw::SampleFirmwareRecipe recipe;
  recipe.size = 1024 * 1024;
  recipe.seed = seed;
  return samplefw::MakeSampleFirmware(recipe);
}

void BM_StampFullImageAreaInMemory(benchmark::State& state) {
  // The area is kAreaSize zero bytes with an example block copied to its start; the StampedArea is
  // built from that buffer.
  std::vector<std::uint8_t> bytes(image::kAreaSize, 0);
  const image::BlockBytes block = image::MakeExampleBlock('0');
  std::copy(block.begin(), block.end(), bytes.begin());
  const image::StampedArea area(bytes);
  stamp::StampRequest request;
  // All kMaxImages slots are filled, each with a different seed and automatic storage.
  for (int n = 0; n < image::kMaxImages; ++n) {
    request.images[std::size_t(n)] = stamp::ImageInput{Firmware(std::uint32_t(n + 1)), "bench",
                                                       std::nullopt, stamp::Storage::Auto};
  }
  // Generated once outside the loop, so producing the keys is not part of the timed work.
  request.keys = stamp::RandomKeys();
  for (auto _ : state) {
    benchmark::DoNotOptimize(stamp::ApplyStamp(area, request));
  }
  // Counts kImageAreaSize bytes per stamp, the area the images fill, not the whole kAreaSize
  // buffer.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(image::kImageAreaSize));
}
BENCHMARK(BM_StampFullImageAreaInMemory)->Unit(benchmark::kMillisecond);

void BM_StampExecutableWithTheTool(benchmark::State& state) {
  // This benchmark program carries a stamped area itself, so it stamps a copy of itself.
  benchmark::DoNotOptimize(image::EmbeddedStampedArea().block().data());
  // The process id in the folder name keeps runs of this program from sharing files.
  const fs::path dir =
      fs::temp_directory_path() / ("zelkor-bench-stamp-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // /proc/self/exe is the Linux link to the running executable; the tool reads it and writes its
  // stamped copy to out in the folder.
  std::vector<std::string> args = {"stamp", fs::read_symlink("/proc/self/exe").string(), "-o",
                                   (dir / "out").string()};
  for (int n = 1; n <= image::kMaxImages; ++n) {
    const fs::path path = dir / ("fw" + std::to_string(n) + ".bin");
    const auto fw = Firmware(std::uint32_t(n));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(fw.data()), std::streamsize(fw.size()));
    // Each image is passed as --image N=path, N running from 1.
    args.insert(args.end(), {"--image", std::to_string(n) + "=" + path.string()});
  }
  for (auto _ : state) {
    std::ostringstream out, err;
    // A failing run reports the tool's error output as the skip reason.
    if (stamp::RunTool(args, out, err) != 0) state.SkipWithError(err.str().c_str());
  }
  // The temporary folder and its files are removed after the loop.
  fs::remove_all(dir);
}
BENCHMARK(BM_StampExecutableWithTheTool)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
