#pragma once
// The drive's low-level flash mode as the task file sees it. A vendor command (0x80, with a mode
// byte in the sector-number register) asks the drive to leave ATA operation; from then on the
// task-file registers are a window onto the controller's serial-flash interface until the host
// writes the leave command (0x81). What happens behind the window (the flash chip, its IDs,
// commands and programming times) belongs to whoever implements this interface; a drive without
// one refuses the entry command as an unknown ATA command.
#include <cstdint>
#include <optional>

namespace zelkor::sim {

class FlashModeWindow {
 public:
  static constexpr std::uint8_t kEnterCommand = 0x80;
  static constexpr std::uint8_t kLeaveCommand = 0x81;

  virtual ~FlashModeWindow() = default;

  // The entry command arrived with `modeByte` in the sector-number register. True: the drive is
  // in flash mode from now on; false: it refuses and stays an ATA device.
  virtual bool enter(std::uint8_t modeByte) = 0;
  // In flash mode every task-file register (offsets 1..7 from the command-block base; 7 is the
  // status on reads, the command on writes) is routed here, except the leave command.
  virtual std::uint8_t read(std::uint8_t offset) = 0;
  virtual void write(std::uint8_t offset, std::uint8_t value) = 0;
  // The leave command: the drive returns to ATA operation (and runs whatever firmware its flash
  // now holds).
  virtual void leave() = 0;
};

}  // namespace zelkor::sim
