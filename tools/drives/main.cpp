// zelkor-drives: lists the CD/DVD drives one engine finds, with what each tells about its
// firmware, and copies a drive's whole flash into a file; never writes to a drive.
//   zelkor-drives [--port-driver | --kernel-driver] [--json]
//   zelkor-drives [--port-driver | --kernel-driver] --dump N FILE
// With ZELKOR_SIM=FILE it works on the drives of that simulated machine, otherwise this machine's.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "common/command_line.h"
#include "engine_drives.h"
#include "flash_dump.h"
#include "platform/linux/linux_platform.h"
#include "sim/simulated_machine.h"

// Status 2 means the command line was not understood. Status 1 means the machine could not be set
// up or DumpFlash refused. A listing returns 0.
int main(int argc, char** argv) {
  using namespace zelkor;
  bool json = false;
  bool portDriver = false;
  bool kernelDriver = false;
  std::vector<std::string> dump;
  CLI::App app(
      "Lists the CD/DVD drives and what they tell about their firmware; --dump copies a drive's "
      "whole flash into a file, an image that `zelkor FILE` flashes back. Never writes to a "
      "drive. ZELKOR_SIM=FILE works on the drives of a simulated machine instead.",
      "zelkor-drives");
  auto* port = app.add_flag("--port-driver", portDriver,
                            "the port-level engine: drives on the IDE task files, read through "
                            "their flash mode (needs root)");
  app.add_flag("--kernel-driver", kernelDriver,
               "the kernel-driver engine: the drives of the controller maker's driver")
      ->excludes(port);
  auto* listJson = app.add_flag("--json", json, "one JSON object instead of text");
  app.add_option("--dump", dump,
                 "copy the whole flash of drive N (its number in this tool's list with the same "
                 "engine option) into FILE; prints the size and the SHA-256")
      ->expected(2)
      ->type_name("N FILE")
      ->excludes(listJson);
  // When parsing ends the run, for help or a bad option, its status is returned before any machine
  // is touched.
  if (const auto status = tools::ParseCommandLine(app, argc, argv)) return *status;

  int index = -1;
  // --dump expects exactly two values, so dump is either empty or holds N then FILE.
  if (!dump.empty()) {
    std::size_t used = 0;
    try {
      index = std::stoi(dump[0], &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // The whole text must parse as a number of zero or more. "3x" stops after one character and
    // "-1" is negative; an empty or out-of-range text makes stoi throw, leaving used at 0. Each of
    // these ends in status 2. A number past the end of the list passes here and is refused by
    // DumpFlash with status 1.
    if (used == 0 || used != dump[0].size() || index < 0) {
      std::cerr << "zelkor-drives: --dump: \"" << dump[0]
                << "\" is not a drive number from the list (see --help)\n";
      return 2;
    }
  }

  std::unique_ptr<platform::Platform> machine;
  try {
    const char* simulated = std::getenv("ZELKOR_SIM");
    // A set but empty ZELKOR_SIM counts as unset and selects this machine.
    if (simulated && *simulated) {
      machine = sim::LoadSimulatedMachine(simulated);
    } else {
      machine = platform::MakeLinuxPlatform();
    }
  } catch (const std::exception& error) {
    std::cerr << "zelkor-drives: " << error.what() << "\n";
    return 1;
  }
  std::unique_ptr<drives::EngineDrives> engine;
  // The two engine flags exclude each other. Without either, the pass-through engine is used, and
  // its message callback prints the caption, then the text, on standard error.
  if (portDriver) {
    engine = drives::PortLevelDrives(*machine);
  } else if (kernelDriver) {
    engine = drives::KernelDriverDrives(*machine);
  } else {
    engine = drives::PassThroughDrives(atapi::DeviceServices::Of(
        *machine, [](const std::string& text, const std::string& caption) {
          std::cerr << "zelkor-drives: " << caption << " " << text << "\n";
        }));
  }
  if (!dump.empty()) return drives::DumpFlash(*engine, index, dump[1], std::cout, std::cerr);
  engine->list(json, std::cout);
  return 0;
}
