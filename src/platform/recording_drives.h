#pragma once
// Drive traffic recorded at the pass-through seam and played back. A recording is a JSON-lines
// file: the logical-drive list, drive types, opens, address queries and every command with its
// answer (CDB, direction, lengths, time-out, status, sense, duration, the data read in full and
// the data written in full or as a hash). A user with a real drive can send one in; the replay
// then stands in for that drive in tests.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/optical_drives.h"

namespace zelkor::platform {

// Written data longer than this is recorded as its FNV-1a 64-bit hash.
inline constexpr std::size_t kRecordedWriteBytes = 256;

std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes);

class RecordingOpticalDrives final : public OpticalDrives {
 public:
  // Appends to `file` (created when missing). `inner` must outlive this object.
  RecordingOpticalDrives(OpticalDrives& inner, const Clock& clock,
                         const std::filesystem::path& file);
  ~RecordingOpticalDrives() override;

  std::optional<std::vector<std::string>> logicalDriveRoots() const override;
  DriveType driveType(const std::string& root) const override;
  OpenedDrive open(const std::string& root) override;
  // Passed on unrecorded: it is no drive traffic.
  std::optional<SystemAddress> systemAddress(const std::string& root) const override {
    return inner_->systemAddress(root);
  }

  struct Sink;

 private:
  OpticalDrives* inner_;
  const Clock* clock_;
  std::shared_ptr<Sink> sink_;
  int handles_ = 0;
};

// Plays a recording back. Calls must come in the recorded order; the first call that differs
// from the recording is kept as the divergence and answered as a failure.
class ReplayOpticalDrives final : public OpticalDrives {
 public:
  // Throws std::runtime_error when the file cannot be read or a line is not a recording event.
  explicit ReplayOpticalDrives(const std::filesystem::path& file);
  ~ReplayOpticalDrives() override;

  std::optional<std::vector<std::string>> logicalDriveRoots() const override;
  DriveType driveType(const std::string& root) const override;
  OpenedDrive open(const std::string& root) override;

  // Empty while every call matched the recording.
  std::string divergence() const;
  // Events not played yet.
  std::size_t remaining() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zelkor::platform
