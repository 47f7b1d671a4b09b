#pragma once
// A simulated machine from a machine-file text, written to a file named after the running test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "sim/machine_file.h"
#include "sim/simulated_machine.h"

namespace zelkor::portio {

inline std::unique_ptr<sim::SimulatedMachine> MachineFromText(const std::string& prefix,
                                                              const std::string& text) {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '-');
  const auto file = std::filesystem::path(::testing::TempDir()) / (prefix + name + ".toml");
  std::ofstream(file) << text;
  return sim::LoadSimulatedMachine(file);
}

}  // namespace zelkor::portio
