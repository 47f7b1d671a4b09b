/*
 * Builds the machine's IDE channels from its port configuration, maps each port number to a
 * channel and a register, and forwards byte and word accesses there. The constructor creates the
 * legacy channels first, then the extra controllers, and then hangs a task file and a flash window
 * on the channel named by each drive's IDE base. Every access checks readiness first, then find(),
 * then hands the access to the channel.
 */
#include "sim/ide/sim_port_space.h"

#include <chrono>

#include "sim/flash/serial_flash_window.h"
#include "sim/sim_optical_drives.h"

namespace zelkor::sim {

namespace {

// Converts configured seconds to nanoseconds, truncating toward zero: 0.0015 gives 1,500,000 ns.
std::chrono::nanoseconds Seconds(double seconds) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(seconds));
}

}  // namespace

SimPortSpace::SimPortSpace(const PortsConfig& ports, const std::vector<DriveConfig>& driveConfigs,
                           SimOpticalDrives& drives, const platform::Clock& clock)
    : ready_(ports.ready) {
  if (ports.legacyChannels) {
    channels_.push_back(std::make_unique<IdeChannel>(kPrimaryBase, kPrimaryControl));
    channels_.push_back(std::make_unique<IdeChannel>(kSecondaryBase, kSecondaryControl));
  }
  for (const IdeControllerConfig& controller : ports.controllers) {
    channels_.push_back(std::make_unique<IdeChannel>(controller.base, controller.control));
  }
  // Index i ties each config to drives.drive(i), so both lists must keep the same order.
  for (std::size_t i = 0; i < driveConfigs.size(); ++i) {
    const DriveConfig& config = driveConfigs[i];
    if (!config.ide) continue;
    IdeChannel* home = channel(config.ide->base);
    if (!home) continue;  // the machine file reader rejects this; nothing decodes the ports
    home->attach(config.ide->device,
                 std::make_unique<AtapiTaskFile>(drives.drive(i), clock, config.ide->device,
                                                 TaskFileTiming{Seconds(config.ideResetSeconds),
                                                                Seconds(config.ideCommandSeconds)},
                                                 config.ideFaults));
    // device() masks the number with 1 as attach() does, so this reaches the task file attached
    // just above.
    home->device(config.ide->device)
        ->attachFlashWindow(std::make_unique<SerialFlashWindow>(
            drives.drive(i), clock, config.ide->device, config.flashWindow, FlashChipOf(config),
            config.flashBadPage));
  }
}

IdeChannel* SimPortSpace::channel(std::uint16_t base) {
  for (auto& candidate : channels_) {
    if (candidate->commandBase() == base) return candidate.get();
  }
  return nullptr;
}

SimPortSpace::Hit SimPortSpace::find(std::uint16_t port) {
  // Channels are searched in creation order, so if two channels' ranges overlap, the first one
  // wins.
  for (auto& candidate : channels_) {
    // Unsigned wrap keeps ports below the base out: port 0x170 against base 0x1F0 gives 0xFF80,
    // not under 8, while 0x1F7 gives 7.
    const std::uint16_t offset = std::uint16_t(port - candidate->commandBase());
    if (offset < 8) return {candidate.get(), std::uint8_t(offset), false};
    if (port == candidate->controlPort()) return {candidate.get(), 0, true};
  }
  return {};
}

std::uint8_t SimPortSpace::inByte(std::uint16_t port) {
  if (!ready_) return 0;
  const Hit hit = find(port);
  if (!hit.channel) return 0xFF;
  return hit.control ? hit.channel->readControl() : hit.channel->readByte(hit.offset);
}

void SimPortSpace::outByte(std::uint16_t port, std::uint8_t value) {
  if (!ready_) return;
  const Hit hit = find(port);
  if (!hit.channel) return;
  if (hit.control) {
    hit.channel->writeControl(value);
  } else {
    hit.channel->writeByte(hit.offset, value);
  }
}

std::uint16_t SimPortSpace::inWord(std::uint16_t port) {
  if (!ready_) return 0;
  const Hit hit = find(port);
  if (!hit.channel) return 0xFFFF;
  // A word read of the control port fills the high byte with ones.
  if (hit.control) return std::uint16_t(0xFF00 | hit.channel->readControl());
  return hit.channel->readWord(hit.offset);
}

void SimPortSpace::outWord(std::uint16_t port, std::uint16_t value) {
  if (!ready_) return;
  const Hit hit = find(port);
  if (!hit.channel) return;
  if (hit.control) {
    // Only the low byte of the word reaches the device-control register.
    hit.channel->writeControl(std::uint8_t(value));
  } else {
    hit.channel->writeWord(hit.offset, value);
  }
}

}  // namespace zelkor::sim
