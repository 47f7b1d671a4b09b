/*
 * Routes byte and word accesses at offsets 0..7 of one channel to up to two task files, keeping
 * its own copy of the device selection so reads reach the right device. Writes go to both devices,
 * while reads and data transfers go only to the selected one or, for a missing device 1, to device
 * 0 in its place.
 */
#include "sim/ide/ide_channel.h"

namespace zelkor::sim {

IdeChannel::IdeChannel(std::uint16_t commandBase, std::uint16_t controlPort)
    : commandBase_(commandBase), controlPort_(controlPort) {}

void IdeChannel::attach(std::uint8_t deviceNumber, std::unique_ptr<AtapiTaskFile> device) {
  devices_[deviceNumber & 1] = std::move(device);
}

// Device 0 stands in only for an absent device 1; an absent device 0 leaves the bus floating even
// when device 1 is there.
AtapiTaskFile* IdeChannel::responder() {
  if (AtapiTaskFile* chosen = devices_[selected_].get()) return chosen;
  return selected_ == 1 ? devices_[0].get() : nullptr;
}

std::uint8_t IdeChannel::readByte(std::uint8_t offset) {
  // A byte read of the data register takes the low byte of a word read.
  if (offset == 0) return std::uint8_t(readWord(0));
  AtapiTaskFile* device = responder();
  if (!device) return kFloatingByte;
  // Device 0 answering for an absent device 1 reports it as not there.
  if (offset == 7 && !devices_[selected_]) return 0x00;
  return device->read(offset);
}

void IdeChannel::writeByte(std::uint8_t offset, std::uint8_t value) {
  if (offset == 0) {
    writeWord(0, value);
    return;
  }
  // The channel tracks the DEV bit itself so that later reads and data transfers pick the right
  // slot.
  if (offset == 6) selected_ = (value & ata::kDeviceBit) ? 1 : 0;
  // Both devices latch every register write; each acts only on what concerns it.
  for (auto& device : devices_) {
    if (device) device->write(offset, value);
  }
}

std::uint16_t IdeChannel::readWord(std::uint8_t offset) {
  if (offset != 0) return readByte(offset);
  // This uses the selected slot directly, not responder(), so device 0 answering for an absent
  // device 1 supplies no data and the read floats as 0xFF7F.
  AtapiTaskFile* device = devices_[selected_].get();
  return device ? device->readData() : kFloatingWord;
}

void IdeChannel::writeWord(std::uint8_t offset, std::uint16_t value) {
  if (offset != 0) {
    writeByte(offset, std::uint8_t(value));
    return;
  }
  if (AtapiTaskFile* device = devices_[selected_].get()) device->writeData(value);
}

std::uint8_t IdeChannel::readControl() {
  AtapiTaskFile* device = responder();
  if (!device) return kFloatingByte;
  if (!devices_[selected_]) return 0x00;
  return device->alternateStatus();
}

void IdeChannel::writeControl(std::uint8_t value) {
  // SRST resets both devices and selects device 0.
  if (value & ata::kControlReset) selected_ = 0;
  for (auto& device : devices_) {
    if (device) device->writeControl(value);
  }
}

}  // namespace zelkor::sim
