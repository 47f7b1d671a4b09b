#pragma once
// The simulated machine's PCI configuration space, as configuration mechanism #1 addresses it:
// 0x80000000 | bus << 16 | device << 11 | function << 8 | register. It holds the host bridge
// (bus 0, device 0, function 0) and the IDE function of the chipset, whose identifiers and
// timing registers come from the machine file; an address no function answers reads all ones,
// and writes there go nowhere. Register 0 (the identifiers) is read-only.
//
// A machine with a sandbox of its own keeps the registers a program changed in its file "pci",
// so that whoever looks after a run (a scenario test) sees their final values.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "sim/machine_config.h"

namespace zelkor::sim {

class SimPciSpace {
 public:
  static constexpr std::uint32_t kHostBridge = 0x80000000;

  SimPciSpace(const PciConfig& config, std::optional<std::filesystem::path> stateFile);

  std::uint32_t read(std::uint32_t address) const;
  void write(std::uint32_t address, std::uint32_t value);

  // The configuration ports: the address latch at 0xCF8 and the data window at 0xCFC.
  std::uint32_t readPort(std::uint16_t port) const;
  void writePort(std::uint16_t port, std::uint32_t value);

 private:
  static std::uint32_t Function(std::uint32_t address) { return address & 0xFFFFFF00u; }
  bool exists(std::uint32_t address) const;
  void load();
  void save() const;

  PciConfig config_;
  std::optional<std::filesystem::path> stateFile_;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::uint32_t> registers_;  // by dword-aligned address
  std::uint32_t latch_ = 0;
};

}  // namespace zelkor::sim
