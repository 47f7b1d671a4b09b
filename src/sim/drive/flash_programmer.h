#pragma once
// The drive's buffer RAM and flash: WRITE BUFFER / READ BUFFER, the programming profile it must
// have accepted before it programs (judged by the drive's own expectations for its chip),
// programming from the buffer (whole or by 64 KB bank), the block download with its checksums,
// and the special model's chunked load, complete when the image sum is reached.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/drive/drive_config.h"
#include "sim/drive/flash_cells.h"
#include "sim/drive/sense.h"

namespace zelkor::sim {

struct ProgramEvent {
  enum class Path : std::uint8_t { Buffer, BlockDownload, Chunks } path = Path::Buffer;
  std::uint8_t bank = 0;     // CDB byte 10 of the programming WRITE BUFFER
  std::uint8_t control = 0;  // 0x80 or 0xA0 for the buffer path
  std::uint32_t flashOffset = 0;
  std::uint32_t length = 0;
  int profileRecord = -1;  // the record of the accepted profile it ran with
};

class FlashProgrammer {
 public:
  FlashProgrammer(const DriveConfig& config, FlashCells& flash);

  std::span<const std::uint8_t> flash() const { return flash_->bytes(); }

  // A WRITE BUFFER carrying data (control 0x00, or 0x7F for a profile's last piece).
  Reply writeBuffer(std::uint32_t offset, std::span<const std::uint8_t> data, std::uint8_t control);
  Reply readBuffer(std::uint32_t offset, std::span<std::uint8_t> out) const;
  // Programming from the buffer: what was loaded goes to flash at bank × 64 KB. Good means the
  // flash changed and the drive restarts.
  Reply program(std::uint8_t bank, std::uint8_t control);

  Reply downloadEnter();
  Reply downloadBlock(std::uint32_t address, std::uint32_t declared,
                      std::span<const std::uint8_t> data, bool alwaysOpen);
  Reply downloadProgram(std::uint32_t size, bool alwaysOpen);

  Reply unlock(std::span<const std::uint8_t> cdb);
  Reply loadChunk(std::span<const std::uint8_t> cdb, std::span<const std::uint8_t> data,
                  bool& programmed);

  Reply readFlash(std::uint64_t address, std::span<std::uint8_t> out) const;

  // The firmware restarted: whatever its RAM held is gone.
  void restart();

  std::optional<int> acceptedProfile() const { return profile_; }
  const std::vector<ProgramEvent>& programEvents() const { return events_; }
  // Why the last profile upload was refused, for test messages.
  const std::string& lastRefusal() const { return refusal_; }

 private:
  Reply acceptProfile(std::span<const std::uint8_t> frame, bool legacyWindow);
  Reply programFrom(std::size_t length, std::uint32_t flashOffset, ProgramEvent event);

  const DriveConfig* config_;
  FlashCells* flash_;
  std::vector<std::uint8_t> ram_;
  std::size_t loaded_ = 0;  // bytes of RAM loaded since the last programming
  std::optional<int> profile_;
  bool downloadOpen_ = false;
  std::size_t downloaded_ = 0;
  bool unlocked_ = false;
  std::size_t chunks_ = 0;
  std::uint32_t chunkSum_ = 0;  // the image sum the chunks received so far announced
  std::vector<ProgramEvent> events_;
  std::string refusal_;
};

}  // namespace zelkor::sim
