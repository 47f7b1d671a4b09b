// The machine-file reader: the fuzz bytes are a machine file. Whatever the text, the load
// either gives a machine or stops with a MachineFileError that names the file; any other
// exception, a crash or a hang is a fault. The file lies in a folder of its own, next to a
// 64 KiB firmware file "fw.bin" that a drive may name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/machine_file.h"

namespace {

std::filesystem::path ScratchFolder() {
  char folder[] = "/tmp/zelkor-fuzz-machine-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  static const std::filesystem::path kept = std::filesystem::path(folder);
  std::atexit([] { std::filesystem::remove_all(kept); });
  const std::vector<char> firmware(65536, '\xFF');
  std::ofstream(kept / "fw.bin", std::ios::binary).write(firmware.data(), 65536);
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = ScratchFolder() / "machine.toml";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  try {
    (void)zelkor::sim::LoadMachineFile(file);
  } catch (const zelkor::sim::MachineFileError& error) {
    if (std::string(error.what()).find(file.string()) == std::string::npos) __builtin_trap();
  }
  return 0;
}
