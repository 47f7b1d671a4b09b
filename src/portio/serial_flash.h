#pragma once
// Programming a drive's serial flash once the drive is in flash mode. The drive's task file is
// then a register window onto its controller's SPI interface: the host writes serial commands
// into window positions, has the controller clock them out and read answers back, and so
// identifies the chip, erases it, programs it page by page and reads every page back.
//
// All register traffic goes through the guarded port operations (port_access.h) of the one port
// object; the waits run on the machine clock and never let messages run (the flash worker calls
// this, not the window).
#include <cstdint>
#include <optional>
#include <vector>

#include "flash/callbacks.h"
#include "platform/clock.h"
#include "portio/serial_flash_chips.h"
#include "sys/hi_timer.h"

namespace zelkor::portio {

// The two layouts a drive's register window comes in, told apart by the status byte the drive
// shows in flash mode.
enum class WindowMode : std::uint8_t { None, A, B };

inline constexpr std::uint8_t kModeAStatus = 0x72;
inline constexpr std::uint8_t kModeBStatus = 0x73;
inline constexpr std::uint16_t kModeAWindowBase = 0x8800;

enum class SpiOperation : std::uint8_t {
  WriteEnable,
  WriteDisable,
  ReadStatus,
  WriteStatus,
  Read,
  FastRead,
  SectorErase,
  ChipErase,
  EnableStatusWrite,
  PageProgram,
};

// Why an update failed; the values are the engine's result codes.
inline constexpr std::int32_t kFlashEraseFailed = 5;
inline constexpr std::int32_t kFlashVerifyFailed = 6;

class SerialFlash {
 public:
  static constexpr std::uint32_t kPageSize = 256;
  static constexpr std::uint32_t kReadBackSize = 65536;

  explicit SerialFlash(const platform::Clock& clock);

  // Clears everything (mode, family, chip, sizes, skip area, image, bytes done) and allocates
  // fresh work buffers.
  void ResetFlashState();

  // The drive being worked on: its command-block base and select byte.
  void SetTaskFile(std::uint16_t ioBase, std::uint8_t select);
  // The image to write; the caller keeps it alive and unchanged during UpdateFlash (the skip
  // area's bytes go into a private copy, never into the caller's buffer).
  void SetImage(const std::uint8_t* data, std::uint32_t size);
  void SetSkipArea(std::uint32_t start, std::uint32_t length);
  void SetProgressCallback(flash::ProgressCallback callback) { progress_ = callback; }

  // Picks the window mode from the drive's status and identifies the chip; true when a chip
  // row matched.
  bool CheckFlashType();
  // Reads back the skip area, erases, programs and verifies. On failure `flashResult` receives
  // kFlashEraseFailed or kFlashVerifyFailed.
  bool UpdateFlash(std::int32_t& flashResult);

  // The window primitives and the steps, public for the tests that check the sequences.
  bool WriteWindowByte(std::uint16_t index, std::uint8_t value);
  std::uint8_t ReadWindowByte(std::uint16_t index);
  bool RunSpiTransfer(std::uint16_t readCount, std::uint16_t writeCount);
  bool EndSpiTransfer();
  bool WaitModeStatus();
  bool BuildSpiCommand(SpiOperation operation);
  bool LoadSpiCommand();
  bool IdentifyFlashChip();
  bool EraseFlash();

  WindowMode mode() const { return mode_; }
  std::uint8_t family() const { return family_; }
  // The matched chip row; none before a successful identification.
  const std::optional<FlashChipRecord>& chip() const { return chip_; }
  std::uint32_t flashSize() const { return flashSize_; }
  std::uint32_t bytesDone() const { return bytesDone_; }

 private:
  // ... the implementation's own state
  const platform::Clock* clock_;
  sys::HiTimer timer_;
  flash::ProgressCallback progress_ = nullptr;
  std::uint16_t ioBase_ = 0;
  std::uint8_t select_ = 0xA0;
  WindowMode mode_ = WindowMode::None;
  std::uint8_t family_ = 0;
  std::optional<FlashChipRecord> chip_;
  std::uint32_t flashSize_ = 0;
  std::uint32_t bytesDone_ = 0;
};

}  // namespace zelkor::portio
