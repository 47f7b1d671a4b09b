#pragma once
// One IDE channel: an 8-port command block, a device-control / alternate-status port, and up to
// two devices (0 answers the select byte 0xA0, 1 answers 0xB0).
//
// Bus behaviour without a device: on a channel with no device at all nobody drives the data
// lines; the pull-down that ATA requires on DD7 makes every byte read 0x7F (busy clear, so a
// host never waits on an empty channel) and a word read 0xFF7F. With only device 0 present and
// device 1 selected, device 0 answers for it as ATA requires: status 0x00, the other registers
// its own. With only device 1 present and device 0 selected the bus floats as on an empty
// channel.
#include <array>
#include <cstdint>
#include <memory>

#include "sim/ide/atapi_task_file.h"

namespace zelkor::sim {

class IdeChannel {
 public:
  static constexpr std::uint8_t kFloatingByte = 0x7F;
  static constexpr std::uint16_t kFloatingWord = 0xFF7F;

  IdeChannel(std::uint16_t commandBase, std::uint16_t controlPort);

  std::uint16_t commandBase() const { return commandBase_; }
  std::uint16_t controlPort() const { return controlPort_; }
  void attach(std::uint8_t deviceNumber, std::unique_ptr<AtapiTaskFile> device);
  AtapiTaskFile* device(std::uint8_t number) { return devices_[number & 1].get(); }

  // `offset` 0..7 from the command-block base.
  std::uint8_t readByte(std::uint8_t offset);
  void writeByte(std::uint8_t offset, std::uint8_t value);
  std::uint16_t readWord(std::uint8_t offset);
  void writeWord(std::uint8_t offset, std::uint16_t value);
  std::uint8_t readControl();
  void writeControl(std::uint8_t value);

 private:
  // The device that drives the bus for the current selection; null when the bus floats.
  AtapiTaskFile* responder();

  std::uint16_t commandBase_;
  std::uint16_t controlPort_;
  std::uint8_t selected_ = 0;
  std::array<std::unique_ptr<AtapiTaskFile>, 2> devices_;
};

}  // namespace zelkor::sim
