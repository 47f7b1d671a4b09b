#pragma once
// Programming a drive's serial flash once the drive is in flash mode. The drive's task file is
// then a register window onto its controller's SPI interface: the host writes serial commands
// into window positions, has the controller clock them out and read answers back, and so
// identifies the chip, erases it, programs it page by page and reads every page back.
//
// All register traffic goes through the guarded port operations (port_access.h) of the one port
// object; the waits run on the machine clock and never let messages run (the flash worker calls
// this, not the window).
#include <array>
#include <chrono>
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
  // How long, in machine seconds, a status poll may wait for the chip: a whole-chip erase of
  // the largest part takes tens of seconds by the makers' typical figures, and a drive that
  // stops answering must not hold the worker for ever.
  static constexpr double kStatusLimitSeconds = 120.0;
  static constexpr double kWindowLimitSeconds = 3.0;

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
  // Reads the identified chip whole, page by page with the family's read command, into `flash`
  // (emptied first), reporting progress through the callback. False, with `flash` empty,
  // without an identified chip or when the window stops answering. Sends nothing that erases,
  // programs or opens the write latch.
  bool ReadFlash(std::vector<std::uint8_t>& flash);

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
  // Machine seconds since `Restart` on `timer`; on a machine without a performance counter the
  // timer reads 0, so the plain clock stands in.
  void Restart(sys::HiTimer& timer, std::chrono::nanoseconds& startedAt);
  double Seconds(sys::HiTimer& timer, std::chrono::nanoseconds startedAt);
  // A plain wait of machine time; no messages run.
  void Pause(std::chrono::nanoseconds duration) const;

  void PortOut(std::uint8_t offset, std::uint8_t value);
  std::uint8_t PortIn(std::uint8_t offset);
  // Puts the controller address of a window position into +4/+5 in the mode's order.
  void AddressWindow(std::uint16_t index);

  void PutBytes(std::uint16_t index, const std::uint8_t* data, std::size_t count);
  void PutFlashAddress(std::uint32_t address);
  void GetBytes(std::uint16_t index, std::uint8_t* out, std::size_t count);
  // One transfer of what the positions hold from 0 on, then its end.
  void SendCommand(std::uint16_t readCount, std::uint16_t writeCount);

  bool MatchChip(std::uint8_t manufacturer, std::uint8_t device);
  bool IsChip(std::uint8_t manufacturer, std::uint8_t device) const;

  void WriteEnable();
  std::uint8_t ReadStatus();
  // Polls the status register until it reads `expected` (whole byte), or until the busy bit is
  // clear; false when the overall limit passed first (then `statusLimitReached_` is set).
  bool WaitFlashStatus(std::uint8_t expected);
  bool WaitWhileBusy();
  void UnprotectFlash();
  bool SectorErase(std::uint32_t address, std::optional<std::uint8_t> opcode);
  bool EraseSectors(std::uint32_t sectorSize);
  bool InSkipArea(std::uint32_t address) const;

  void ReadBackSkipArea();
  void ProgramPage(std::uint32_t address, const std::uint8_t* data);
  bool VerifyPage(std::uint32_t address, const std::uint8_t* data);
  // One page into pageBuffer_.
  void ReadPage(std::uint32_t address);

  const platform::Clock* clock_;
  sys::HiTimer timer_;       // the window waits
  sys::HiTimer limitTimer_;  // the status polls' overall limit
  std::chrono::nanoseconds timerStart_{0};
  std::chrono::nanoseconds limitStart_{0};
  flash::ProgressCallback progress_ = nullptr;
  std::uint16_t ioBase_ = 0;
  std::uint8_t select_ = 0xA0;
  WindowMode mode_ = WindowMode::None;
  std::uint8_t family_ = 0;
  std::array<std::uint8_t, 2> command_{};
  std::uint8_t commandLength_ = 0;
  std::optional<FlashChipRecord> chip_;
  std::uint32_t flashSize_ = 0;
  std::uint32_t skipStart_ = 0;
  std::uint32_t skipLength_ = 0;
  const std::uint8_t* image_ = nullptr;
  std::uint32_t imageSize_ = 0;
  std::uint32_t bytesDone_ = 0;
  bool statusLimitReached_ = false;
  std::vector<std::uint8_t> readBack_;
  std::uint32_t readBackBytes_ = 0;  // how much of the skip area was read back
  std::vector<std::uint8_t> pageBuffer_;
  std::vector<std::uint8_t> work_;  // the image as written: the caller's bytes plus the kept range
};

}  // namespace zelkor::portio
