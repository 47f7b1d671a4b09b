#pragma once
// One simulated CD/DVD drive built on the controller: it answers command blocks the way such a
// drive does, keeps its flash, and reports the identity found in its current firmware.
//
// Built like a device emulator: an opcode table whose entries carry their policy (served
// during a unit attention, served while the firmware boots, needs a ready medium), unknown
// opcodes answered with ILLEGAL REQUEST, time taken from the machine's clock. The concerns live
// in their own parts: UnitState (readiness, tray, disc), FlashProgrammer (RAM and flash),
// HandshakeResponder, FaultInjector and the INQUIRY answers.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/scsi_pass_through.h"
#include "sim/drive/drive_config.h"
#include "sim/drive/drive_faults.h"
#include "sim/drive/drive_power.h"
#include "sim/drive/firmware_builder.h"
#include "sim/drive/flash_cells.h"
#include "sim/drive/flash_programmer.h"
#include "sim/drive/flash_storage.h"
#include "sim/drive/handshake_responder.h"
#include "sim/drive/unit_state.h"

namespace zelkor::sim {

struct LoggedCommand {
  std::array<std::uint8_t, 12> cdb{};
  platform::DataDirection direction = platform::DataDirection::None;
  std::uint32_t length = 0;  // data bytes the host offered or asked for
  bool transportOk = true;
  Sense sense;
};

class SimulatedDrive {
 public:
  // Loads the initial firmware file, or generates one from the configured identity, or opens the
  // flash the drive keeps in its file; throws std::runtime_error when the file cannot be read or
  // is larger than the flash, or the kept flash cannot be used. A drive whose programming
  // record says its last programming never finished powers up in its boot block.
  SimulatedDrive(DriveConfig config, const platform::Clock& clock);
  SimulatedDrive(const SimulatedDrive&) = delete;
  SimulatedDrive& operator=(const SimulatedDrive&) = delete;

  // Runs one command; safe to call from several threads. A command that takes time (a hang
  // fault) blocks the caller for it, unless `takes` is given: then the drive answers at once and
  // adds the time to `*takes`, for a transport that shows the time as a busy period.
  platform::ScsiOutcome execute(const platform::ScsiCommand& command,
                                std::chrono::nanoseconds* takes = nullptr);
  // Bytes the drive takes from the host for this command block (0: the command sends none). A
  // transport that does not carry a length with the command (the task file) asks here.
  static std::size_t DataOutLength(std::span<const std::uint8_t> cdb);

  const DriveConfig& config() const { return config_; }

  // ---- The flash chip's side, used while the drive is in flash mode ----
  // The flash cells themselves: in flash mode the firmware does not run, and the controller's
  // serial-flash interface reads and changes the chip directly. The span stays valid for the
  // drive's life.
  std::span<std::uint8_t> flashCells();
  // Leaving flash mode: the drive restarts and runs what its flash now holds.
  void restartFromFlash();
  // The cells as the flash chips change them, through the drive's programming record and power.
  FlashCells& cells() { return cells_; }

  // ---- Power ----
  // A command that reaches the drive through a door other than execute(); false when the drive
  // has no power to answer it.
  bool takeCommand();
  bool powered() const;
  // Whether the drive runs its boot block, its main firmware not being whole: it reports the
  // boot identity (revision kBootRevision) and takes what a flash needs, nothing else changes.
  bool bootMode() const;
  static constexpr std::string_view kBootRevision = "0000";

  // ---- What tests and the listing observe ----
  std::vector<std::uint8_t> flash() const;
  FirmwareIdentity identity() const;
  std::vector<LoggedCommand> commands() const;
  void clearCommands();
  void setLogging(bool on);
  std::vector<ProgramEvent> programEvents() const;
  std::optional<int> acceptedProfile() const;
  bool trayOpen() const;
  bool discPresent() const;
  std::uint8_t backgroundFormat() const;
  int closeSessions() const;
  int handshakesAccepted() const;
  int handshakesRejected() const;

 private:
  struct Request {
    std::span<const std::uint8_t> cdb;
    std::span<const std::uint8_t> out;  // data the host sent
    std::span<std::uint8_t> in;         // room for data to the host
  };
  using Handler = Reply (SimulatedDrive::*)(const Request&);

 public:
  // Policies of an opcode table entry.
  enum Policy : std::uint8_t {
    kServedInUnitAttention = 1,  // does not report (or clear) a pending unit attention
    kServedWhileBooting = 2,     // answered while the firmware is still becoming ready
    kNeedsMedium = 4,            // needs a disc, tray closed, spun up
    kSpecialModelOnly = 8,       // exists on the special model only
  };
  struct OpcodeEntry {
    std::uint8_t opcode;
    const char* name;
    std::uint8_t policy;
    Handler handler;
  };

 private:
  static const std::array<const OpcodeEntry*, 256>& Table();

  Reply dispatch(const Request& request);
  void afterProgramming();
  void refreshIdentity();

  Reply testUnitReady(const Request&);
  Reply requestSense(const Request&);
  Reply inquiry(const Request&);
  Reply startStopUnit(const Request&);
  Reply getEventStatus(const Request&);
  Reply readDiscInformation(const Request&);
  Reply closeSession(const Request&);
  Reply readBuffer(const Request&);
  Reply writeBuffer(const Request&);
  Reply download(const Request&);
  Reply flashCommands(const Request&);
  Reply readExtendedRevision(const Request&);
  Reply unlockImageLoad(const Request&);
  Reply loadImageChunk(const Request&);

  static const OpcodeEntry kEntries[];

  mutable std::mutex mutex_;
  DriveConfig config_;
  const platform::Clock* clock_;
  DrivePower power_;
  std::unique_ptr<FlashStorage> storage_;
  FlashCells cells_;
  bool bootMode_ = false;
  UnitState unit_;
  FlashProgrammer programmer_;
  HandshakeResponder handshake_;
  FaultInjector faults_;
  FirmwareIdentity identity_;
  bool logging_ = true;
  std::vector<LoggedCommand> log_;
};

}  // namespace zelkor::sim
