/*
 * Keeps the PCI configuration registers as a map from dword-aligned addresses to values. It is
 * seeded from the machine configuration, and a state file, when there is one, then overrides those
 * values. read() and write() admit only addresses of the host bridge or the IDE function.
 * readPort() and writePort() reach them through the latch at 0xCF8, and only while the latch's top
 * bit is set. Every accepted write rewrites the whole state file, so the file always holds the
 * full current map.
 */
#include "sim/kdriver/sim_pci_space.h"

#include <fstream>
#include <ios>
#include <system_error>

namespace zelkor::sim {

SimPciSpace::SimPciSpace(const PciConfig& config, std::optional<std::filesystem::path> stateFile)
    : config_(config), stateFile_(std::move(stateFile)) {
  // The identifiers go at each function's register 0, and the IDE timing registers at offsets 0x40
  // and 0x44. load() runs afterwards, so saved values replace these seeds.
  registers_[kHostBridge] = config_.hostBridgeId;
  registers_[config_.ideFunction] = config_.ideId;
  registers_[config_.ideFunction + 0x40] = config_.ideTiming40;
  registers_[config_.ideFunction + 0x44] = config_.ideTiming44;
  load();
}

bool SimPciSpace::exists(std::uint32_t address) const {
  // Function() clears the low byte. For example, 0x80003944 becomes 0x80003900, which matches the
  // default IDE function.
  const std::uint32_t function = Function(address);
  return function == kHostBridge || function == config_.ideFunction;
}

std::uint32_t SimPciSpace::read(std::uint32_t address) const {
  std::lock_guard lock(mutex_);
  // An absent function reads all ones, while a register of a present function that was never set
  // reads 0. Both checks ignore the low two address bits.
  if (!exists(address)) return 0xFFFFFFFF;
  const auto it = registers_.find(address & ~3u);
  return it == registers_.end() ? 0 : it->second;
}

void SimPciSpace::write(std::uint32_t address, std::uint32_t value) {
  std::lock_guard lock(mutex_);
  address &= ~3u;
  // Register 0 of each function, which holds the identifiers, is refused, as is any address
  // outside the two functions.
  if (!exists(address) || address == Function(address)) return;
  registers_[address] = value;
  save();
}

std::uint32_t SimPciSpace::readPort(std::uint16_t port) const {
  if (port == 0xCF8) {
    std::lock_guard lock(mutex_);
    return latch_;
  }
  if (port != 0xCFC) return 0xFFFFFFFF;
  std::uint32_t latch = 0;
  {
    std::lock_guard lock(mutex_);
    latch = latch_;
  }
  // Without the enable bit the data window reaches no configuration register.
  return latch & 0x80000000u ? read(latch) : 0xFFFFFFFF;
}

void SimPciSpace::writePort(std::uint16_t port, std::uint32_t value) {
  if (port == 0xCF8) {
    std::lock_guard lock(mutex_);
    latch_ = value;
    return;
  }
  if (port != 0xCFC) return;
  std::uint32_t latch = 0;
  {
    std::lock_guard lock(mutex_);
    latch = latch_;
  }
  // Without the enable bit, a write to the data window is dropped.
  if (latch & 0x80000000u) write(latch, value);
}

// The file holds one "address value" line (hexadecimal) per register.
void SimPciSpace::load() {
  if (!stateFile_) return;
  std::ifstream in(*stateFile_);
  std::uint32_t address = 0, value = 0;
  // Reading stops at the first pair that fails to parse. Loaded pairs follow the same rules as
  // write().
  while (in >> std::hex >> address >> value) {
    if (exists(address) && address != Function(address)) registers_[address & ~3u] = value;
  }
}

void SimPciSpace::save() const {
  if (!stateFile_) return;
  // The file is truncated and rewritten with every register, the seeded ones included.
  std::ofstream out(*stateFile_, std::ios::binary | std::ios::trunc);
  for (const auto& [address, value] : registers_) {
    out << std::hex << address << ' ' << value << '\n';
  }
}

}  // namespace zelkor::sim
