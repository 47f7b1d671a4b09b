#pragma once
// The second door of a simulated drive: the ATA task file of an ATAPI device on an IDE channel.
// It is a state machine over the task-file registers in front of the same SimulatedDrive that
// the pass-through door talks to, so a command block sent either way meets the same drive
// (same flash, same identity, same sense).
//
// What it answers: device select, reset (DEVICE RESET, or SRST through the device-control
// register) with the packet-device signature 0x14/0xEB in the cylinder registers, IDENTIFY
// PACKET DEVICE, and PACKET over programmed I/O: the 12-byte command block, data phases in pieces
// no larger than the host's byte-count limit with the interrupt reason (CoD/IO) telling their
// direction, and the ending status with the sense key in the error register. REQUEST SENSE after
// a failed command returns that command's sense. Any other ATA command is aborted.
//
// Busy periods take machine time from the clock: a reset and every packet command keep BSY set
// for their configured time, a command the drive takes long over (a hang fault) for that long;
// while BSY is set the status reads 0x80 and the data register and commands other than DEVICE RESET
// are ignored. There is no interrupt line: hosts poll.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "sim/drive/drive_config.h"
#include "sim/drive/sense.h"
#include "sim/ide/flash_mode_window.h"

namespace zelkor::sim {

class SimulatedDrive;

namespace ata {
inline constexpr std::uint8_t kStatusBusy = 0x80;
inline constexpr std::uint8_t kStatusReady = 0x40;
inline constexpr std::uint8_t kStatusSeekComplete = 0x10;
inline constexpr std::uint8_t kStatusDataRequest = 0x08;
inline constexpr std::uint8_t kStatusError = 0x01;
inline constexpr std::uint8_t kErrorAbort = 0x04;
inline constexpr std::uint8_t kReasonCommand = 0x01;  // CoD
inline constexpr std::uint8_t kReasonToHost = 0x02;   // IO
inline constexpr std::uint8_t kControlReset = 0x04;   // SRST
inline constexpr std::uint8_t kDeviceBit = 0x10;      // DEV in the device register
inline constexpr std::uint8_t kCommandDeviceReset = 0x08;
inline constexpr std::uint8_t kCommandPacket = 0xA0;
inline constexpr std::uint8_t kCommandIdentifyPacket = 0xA1;
inline constexpr std::uint8_t kCommandIdentify = 0xEC;
inline constexpr std::uint8_t kSignatureLow = 0x14;
inline constexpr std::uint8_t kSignatureHigh = 0xEB;
}  // namespace ata

struct TaskFileTiming {
  std::chrono::nanoseconds reset{1'000'000};
  std::chrono::nanoseconds command{0};
};

class AtapiTaskFile {
 public:
  AtapiTaskFile(SimulatedDrive& drive, const platform::Clock& clock, std::uint8_t deviceNumber,
                TaskFileTiming timing, IdeFaults faults);
  AtapiTaskFile(const AtapiTaskFile&) = delete;
  AtapiTaskFile& operator=(const AtapiTaskFile&) = delete;
  ~AtapiTaskFile();

  // Registers 1..7 of the command block (7: status on reads, command on writes). Both devices
  // of a channel latch every register write; only the selected one acts on a command.
  std::uint8_t read(std::uint8_t offset);
  void write(std::uint8_t offset, std::uint8_t value);
  std::uint16_t readData();
  void writeData(std::uint16_t value);
  // The control block: alternate status (no side effects) and device control (SRST).
  std::uint8_t alternateStatus();
  void writeControl(std::uint8_t value);

  // Whether the device register names this device.
  bool selected() const { return ((device_ & ata::kDeviceBit) != 0) == (number_ != 0); }
  std::uint8_t deviceNumber() const { return number_; }
  SimulatedDrive& drive() { return *drive_; }

  // The drive's flash mode; without a window the entry command is aborted.
  void attachFlashWindow(std::unique_ptr<FlashModeWindow> window);

 private:
  enum class Phase : std::uint8_t { Idle, Packet, DataIn, DataOut };

  bool busy();
  void startBusy(std::chrono::nanoseconds duration);
  void reset(bool keepDevice);
  void command(std::uint8_t code);
  void abort();
  void identifyPacket();
  void runPacket();
  void execute(std::span<std::uint8_t> data, std::uint8_t directionCode);
  void startDataIn(std::size_t length, bool packet);
  void nextPiece();
  void pieceDone();
  void finish(const Sense& sense);
  std::uint8_t status();

  SimulatedDrive* drive_;
  const platform::Clock* clock_;
  std::uint8_t number_;
  TaskFileTiming timing_;
  IdeFaults faults_;
  std::unique_ptr<FlashModeWindow> window_;
  bool flashMode_ = false;

  std::uint8_t features_ = 0, count_ = 1, sector_ = 1, cylinderLow_ = ata::kSignatureLow,
               cylinderHigh_ = ata::kSignatureHigh, device_ = 0, status_ = 0, error_ = 1;
  std::optional<std::chrono::nanoseconds> busyUntil_;

  Phase phase_ = Phase::Idle;
  bool packetTransfer_ = false;  // data phase of a packet (byte counts) or of an ATA command
  std::array<std::uint8_t, 12> cdb_{};
  std::size_t cdbFill_ = 0;
  std::uint16_t byteLimit_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::size_t length_ = 0;     // bytes of the data phase
  std::size_t position_ = 0;   // bytes moved so far
  std::size_t pieceLeft_ = 0;  // bytes left in the current DRQ piece
  std::optional<Sense> lastSense_;
};

}  // namespace zelkor::sim
