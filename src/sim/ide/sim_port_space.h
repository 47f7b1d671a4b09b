#pragma once
// The simulated machine's I/O port space: the IDE channels of its machine file (the two legacy
// ones and any extra controllers), with the drives that sit on them reached through their
// task-file door. A port that no channel decodes reads 0xFF (0xFFFF for a word), as an ISA bus
// with nothing behind the address does; writes to it vanish. A port library that is not ready
// reads 0 everywhere and ignores writes, as the host's guarded port operations do.
//
// Port access is not locked: as on the real machine, one thread at a time works the ports.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/port_io.h"
#include "sim/ide/ide_channel.h"
#include "sim/machine_config.h"

namespace zelkor::sim {

class SimOpticalDrives;

class SimPortSpace final : public platform::PortIo {
 public:
  static constexpr std::uint16_t kPrimaryBase = 0x1F0;
  static constexpr std::uint16_t kPrimaryControl = 0x3F6;
  static constexpr std::uint16_t kSecondaryBase = 0x170;
  static constexpr std::uint16_t kSecondaryControl = 0x376;

  // `drives` holds the machine's drives in machine-file order, matching `driveConfigs`.
  SimPortSpace(const PortsConfig& ports, const std::vector<DriveConfig>& driveConfigs,
               SimOpticalDrives& drives, const platform::Clock& clock);

  bool ready() const override { return ready_; }
  std::uint8_t inByte(std::uint16_t port) override;
  void outByte(std::uint16_t port, std::uint8_t value) override;
  std::uint16_t inWord(std::uint16_t port) override;
  void outWord(std::uint16_t port, std::uint16_t value) override;

  // The channel whose command block starts at `base`; null when there is none.
  IdeChannel* channel(std::uint16_t base);

 private:
  struct Hit {
    IdeChannel* channel = nullptr;
    std::uint8_t offset = 0;
    bool control = false;
  };
  Hit find(std::uint16_t port);

  bool ready_;
  std::vector<std::unique_ptr<IdeChannel>> channels_;
};

}  // namespace zelkor::sim
