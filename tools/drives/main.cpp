// zelkor-drives: lists the CD/DVD drives the ATAPI engine finds, with what each tells about its
// firmware and flash, and never writes to a drive.
//   zelkor-drives [--json]
// With ZELKOR_SIM=FILE it lists the drives of that simulated machine, otherwise this machine's.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "common/command_line.h"
#include "drive_listing.h"
#include "platform/linux/linux_platform.h"
#include "sim/simulated_machine.h"

int main(int argc, char** argv) {
  using namespace zelkor;
  bool json = false;
  CLI::App app(
      "Lists the CD/DVD drives and what they tell about their firmware and flash; never writes "
      "to a drive. ZELKOR_SIM=FILE lists the drives of a simulated machine instead.",
      "zelkor-drives");
  app.add_flag("--json", json, "one JSON object instead of text");
  if (const auto status = tools::ParseCommandLine(app, argc, argv)) return *status;
  std::unique_ptr<platform::Platform> machine;
  try {
    const char* simulated = std::getenv("ZELKOR_SIM");
    if (simulated && *simulated) {
      machine = sim::LoadSimulatedMachine(simulated);
    } else {
      machine = platform::MakeLinuxPlatform();
    }
  } catch (const std::exception& error) {
    std::cerr << "zelkor-drives: " << error.what() << "\n";
    return 1;
  }
  drives::ListDrives(
      atapi::DeviceServices::Of(*machine,
                                [](const std::string& text, const std::string& caption) {
                                  std::cerr << "zelkor-drives: " << caption << " " << text << "\n";
                                }),
      json, std::cout);
  return 0;
}
