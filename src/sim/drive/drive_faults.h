#pragma once
// Faults injected into a simulated drive from its machine file: a command kind that fails its
// first sends, a read that returns a wrong byte, a command that hangs, a drive that stops
// answering.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sim/drive/drive_config.h"

namespace zelkor::sim {

// The kind of a command block ("write_buffer", "program", "read_flash", ...).
std::string_view CommandKind(std::span<const std::uint8_t> cdb);
// Every kind name a machine file may use, "any" included.
const std::vector<std::string_view>& CommandKindNames();

struct FaultDecision {
  enum class Action : std::uint8_t { None, Fail, Hang, Dead, HostError } action = Action::None;
  double seconds = 0.0;
  bool answersLate = false;
};

class FaultInjector {
 public:
  explicit FaultInjector(const std::vector<FaultConfig>& faults);

  // Called once per command before the drive acts on it.
  FaultDecision beforeCommand(std::span<const std::uint8_t> cdb);
  // Changes the bytes of a read from `source` that starts at byte address `start`.
  void afterRead(ReadSource source, std::uint64_t start, std::span<std::uint8_t> data);

 private:
  struct Active {
    FaultConfig config;
    int seen = 0;  // matching sends or reads so far
  };
  std::vector<Active> faults_;
  int commands_ = 0;
};

}  // namespace zelkor::sim
