#pragma once
// One transport-independent SCSI command and its outcome, as every pass-through back end
// (Linux SG_IO, the simulated drives, a recording being replayed) carries it.
#include <array>
#include <cstdint>
#include <span>

namespace zelkor::platform {

enum class DataDirection : std::uint8_t { Out = 0, In = 1, None = 2 };

struct ScsiCommand {
  std::array<std::uint8_t, 16> cdb{};
  std::uint8_t cdbLength = 12;
  DataDirection direction = DataDirection::None;
  std::span<std::uint8_t> data;  // source for Out, destination for In
  std::uint32_t timeoutSeconds = 0;
};

struct ScsiOutcome {
  bool transportOk = false;     // the pass-through call itself succeeded
  std::uint8_t scsiStatus = 0;  // SAM status byte (0 Good, 2 Check Condition)
  std::array<std::uint8_t, 32> sense{};
  std::uint8_t senseLength = 0;   // valid bytes of `sense`
  std::uint32_t transferred = 0;  // data bytes actually moved
  int osError = 0;                // system error number when the call failed

  std::uint8_t senseKey() const { return senseLength > 2 ? sense[2] & 0x0F : 0; }
  std::uint8_t additionalSenseCode() const { return senseLength > 12 ? sense[12] : 0; }
};

// An open drive.
class DriveHandle {
 public:
  virtual ~DriveHandle() = default;
  virtual ScsiOutcome execute(const ScsiCommand& command) = 0;
};

}  // namespace zelkor::platform
