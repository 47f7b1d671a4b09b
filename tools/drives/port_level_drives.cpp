// The port-level engine's drives for zelkor-drives: found on the IDE task files, read through
// the drive's flash mode and serial-flash window.
#include <cstdio>

#include "engine_drives.h"
#include "engine_listing.h"
#include "portio/serial_driver.h"

namespace zelkor::drives {

namespace {

// The engine reports progress through a plain function; one read runs at a time.
const ReadProgress* activeProgress = nullptr;
void ForwardProgress(std::int32_t percent) {
  if (activeProgress != nullptr && *activeProgress) (*activeProgress)(percent);
}

class PortLevel final : public EngineDrives {
 public:
  explicit PortLevel(platform::Platform& machine) : engine_(machine) {
    if (engine_.CreatePortHelpers() && engine_.PortReady()) {
      engine_.ScanDrives(true);
    } else {
      note_ = "the IDE ports cannot be reached; on Linux port access needs root";
    }
  }

  void list(bool json, std::ostream& out) override {
    std::vector<PlacedDrive> drives;
    for (int i = 0; i < engine_.DriveCount(); ++i) {
      const atapi::DriveRecord& r = *engine_.GetDrive(i);
      char place[16];
      std::snprintf(place, sizeof place, "%04X/%s", unsigned(r.ioBase), r.lun != 0 ? "B0" : "A0");
      drives.push_back({place, r});
    }
    PrintPlacedDrives("port-level", drives, note_, json, out);
  }

  int count() override { return engine_.DriveCount(); }

  FlashCopy readFlash(int index, const ReadProgress& progress) override {
    FlashCopy copy;
    engine_.SelectDrive(index);
    activeProgress = &progress;
    engine_.progressCallback = ForwardProgress;
    engine_.ReadDrive(copy.bytes);
    engine_.progressCallback = nullptr;
    activeProgress = nullptr;
    if (engine_.flashResult != portio::kFlashDone) {
      copy.failure = portio::FlashResultText(engine_.flashResult);
    }
    return copy;
  }

 private:
  portio::TSerialDriver engine_;
  std::string note_;
};

}  // namespace

std::unique_ptr<EngineDrives> PortLevelDrives(platform::Platform& machine) {
  return std::make_unique<PortLevel>(machine);
}

}  // namespace zelkor::drives
