#pragma once
// One transport-independent SCSI command and its outcome, as every pass-through back end (Linux
// SG_IO, the simulated drives, a recording being replayed) carries it. Back ends fill the
// outcome; sense data is reduced to key, ASC and ASCQ in one place (ScsiOutcome::setSense), so
// callers never care whether a device answered in fixed or descriptor format.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace zelkor::platform {

enum class DataDirection : std::uint8_t { Out = 0, In = 1, None = 2 };

// SAM status bytes.
inline constexpr std::uint8_t kStatusGood = 0x00;
inline constexpr std::uint8_t kStatusCheckCondition = 0x02;
inline constexpr std::uint8_t kStatusConditionMet = 0x04;
inline constexpr std::uint8_t kStatusBusy = 0x08;

struct ScsiCommand {
  std::array<std::uint8_t, 16> cdb{};
  std::uint8_t cdbLength = 12;
  DataDirection direction = DataDirection::None;
  std::span<std::uint8_t> data;  // source for Out, destination for In; empty without data
  std::uint32_t timeoutSeconds = 0;

  std::span<const std::uint8_t> cdbBytes() const { return {cdb.data(), cdbLength}; }
};

struct SenseSummary {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
};

// Key, ASC and ASCQ of fixed-format (70h/71h) or descriptor-format (72h/73h) sense data.
// Bytes the device did not send count as 0.
inline SenseSummary DecodeSense(std::span<const std::uint8_t> sense) {
  auto at = [&](std::size_t i) -> std::uint8_t { return i < sense.size() ? sense[i] : 0; };
  const std::uint8_t code = at(0) & 0x7F;
  if (code == 0x72 || code == 0x73) return {std::uint8_t(at(1) & 0x0F), at(2), at(3)};
  if (code == 0x70 || code == 0x71) return {std::uint8_t(at(2) & 0x0F), at(12), at(13)};
  return {};
}

struct ScsiOutcome {
  bool transportOk = false;  // the pass-through call itself succeeded
  std::uint8_t scsiStatus = kStatusGood;
  std::array<std::uint8_t, 32> sense{};
  std::uint8_t senseLength = 0;   // valid bytes of `sense`
  std::uint32_t transferred = 0;  // data bytes actually moved
  int osError = 0;                // system error number when the call failed
  SenseSummary summary;           // decoded from `sense` by setSense

  void setSense(std::span<const std::uint8_t> bytes) {
    senseLength = static_cast<std::uint8_t>(std::min(bytes.size(), sense.size()));
    std::copy_n(bytes.begin(), senseLength, sense.begin());
    std::fill(sense.begin() + senseLength, sense.end(), std::uint8_t{0});
    summary = DecodeSense({sense.data(), senseLength});
  }
  std::uint8_t senseKey() const { return summary.key; }
  std::uint8_t additionalSenseCode() const { return summary.asc; }
  std::uint8_t additionalSenseQualifier() const { return summary.ascq; }
  // Good or Condition Met: the device completed the command.
  bool statusGood() const { return scsiStatus == kStatusGood || scsiStatus == kStatusConditionMet; }
};

// Where an open drive sits: SCSI port (host adapter), path (channel), target and LUN.
struct ScsiAddress {
  std::uint8_t portNumber = 0;
  std::uint8_t pathId = 0;
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
  bool operator==(const ScsiAddress&) const = default;
};

// The answer of the address query: `valid` false when the system answered with length 0.
struct AddressAnswer {
  bool valid = false;
  ScsiAddress address;
};

// An open drive.
class DriveHandle {
 public:
  virtual ~DriveHandle() = default;
  // Runs one command to completion (or until the transport gives up at the time-out).
  virtual ScsiOutcome execute(const ScsiCommand& command) = 0;
  // The address query; no value when the system does not support it for this drive.
  virtual std::optional<AddressAnswer> queryAddress() = 0;
};

}  // namespace zelkor::platform
