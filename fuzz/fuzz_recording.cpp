// The recording reader: the fuzz bytes are a recording (JSON lines). A file that reads is played
// back to the ATAPI engine, which enumerates and identifies the drives it lists and asks the
// first for its flash identity, as `zelkor-drives` does over a replayed recording. Unreadable
// lines stop the reader with a message; nothing else may escape.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "atapi/atapi_device.h"
#include "fuzz/hostile_machine.h"
#include "platform/recording_drives.h"

using namespace zelkor;

namespace {

std::filesystem::path ScratchFile() {
  char folder[] = "/tmp/zelkor-fuzz-recording-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  static const std::filesystem::path kept = std::filesystem::path(folder);
  std::atexit([] { std::filesystem::remove_all(kept); });
  return kept / "recording.jsonl";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = ScratchFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  std::unique_ptr<platform::ReplayOpticalDrives> replay;
  try {
    replay = std::make_unique<platform::ReplayOpticalDrives>(file);
  } catch (const std::runtime_error&) {
    return 0;
  }
  fuzzing::PollingClock clock;
  fuzzing::FixedFacts facts(platform::OsFamily::WinNT);
  atapi::DeviceServices services;
  services.clock = &clock;
  services.facts = &facts;
  services.drives = replay.get();
  atapi::AtapiDevice device(services);
  if (device.SelectDrive(0)) {
    (void)device.ReadFlashId();
    (void)device.IdentityCheck();
  }
  if (device.Last().transferred > atapi::kTransferBufferSize) __builtin_trap();
  (void)replay->divergence();
  return 0;
}
