// The machine files shipped in examples/machines are what users and the demo start from: each
// of them must load and build its machine, since a key renamed in the reader would otherwise
// only show when someone runs the example.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "sim/machine_file.h"
#include "sim/simulated_machine.h"

namespace zelkor::sim {
namespace {

TEST(ExampleMachines, EveryBundledMachineFileLoads) {
  std::set<std::string> loaded;
  for (const auto& entry : std::filesystem::directory_iterator("examples/machines")) {
    if (entry.path().extension() != ".toml") continue;
    SCOPED_TRACE(entry.path().string());
    try {
      const auto machine = LoadSimulatedMachine(entry.path());
      EXPECT_FALSE(machine->config().drives.empty());
      loaded.insert(entry.path().filename().string());
    } catch (const MachineFileError& error) {
      ADD_FAILURE() << error.what();
    }
  }
  // The folder was found at all: the files the documentation and the demo name are there.
  EXPECT_TRUE(loaded.contains("desktop.toml"));
  EXPECT_TRUE(loaded.contains("ports.toml"));
  EXPECT_TRUE(loaded.contains("kernel.toml"));
}

}  // namespace
}  // namespace zelkor::sim
