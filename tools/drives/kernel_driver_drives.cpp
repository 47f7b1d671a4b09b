// The kernel-driver engine's drives for zelkor-drives: the present drives of the driver's eight
// slots in slot order, read with the driver's read mode (block reads of the whole chip).
#include <cstdio>

#include "engine_drives.h"
#include "engine_listing.h"
#include "kdriver/mtk_driver.h"

namespace zelkor::drives {

namespace {

// The engine reports progress through a plain function; one read runs at a time.
const ReadProgress* activeProgress = nullptr;
void ForwardProgress(std::int32_t percent) {
  if (activeProgress != nullptr && *activeProgress) (*activeProgress)(percent);
}

class KernelDriver final : public EngineDrives {
 public:
  explicit KernelDriver(platform::Platform& machine) : engine_(machine) {
    engine_.InstallKernelDriver();
    if (!engine_.DriverOpen()) {
      note_ = "the controller maker's kernel driver could not be opened (system error " +
              std::to_string(engine_.lastOsError) +
              "); no such driver exists on Linux: this engine runs only on the simulated machine";
    }
  }

  void list(bool json, std::ostream& out) override {
    std::vector<PlacedDrive> drives;
    for (int i = 0; i < engine_.PresentCount(); ++i) {
      const atapi::DriveRecord& r = *engine_.PresentRecordAt(i);
      const int slot = SlotOf(r);
      const kdriver::SlotPlace& at = kdriver::kSlots[std::size_t(slot)];
      char place[32];
      std::snprintf(place, sizeof place, "slot %d (%04X/%02X)", slot, unsigned(at.ioBase),
                    unsigned(at.select));
      drives.push_back({place, r});
    }
    PrintPlacedDrives("kernel-driver", drives, note_, json, out);
  }

  int count() override { return engine_.PresentCount(); }

  FlashCopy readFlash(int index, const ReadProgress& progress) override {
    FlashCopy copy;
    engine_.SelectSlot(SlotOf(*engine_.PresentRecordAt(index)));
    activeProgress = &progress;
    engine_.progressCallback = ForwardProgress;
    engine_.ReadWholeFlash(copy.bytes);
    engine_.progressCallback = nullptr;
    activeProgress = nullptr;
    if (engine_.flashResult != kdriver::kFlashDone) {
      copy.failure = kdriver::FlashResultText(engine_.flashResult);
    }
    return copy;
  }

 private:
  // The record keeps the slot as channel and device.
  static int SlotOf(const atapi::DriveRecord& record) {
    return record.hostAdapter * 2 + record.target;
  }

  kdriver::MtkDriver engine_;
  std::string note_;
};

}  // namespace

std::unique_ptr<EngineDrives> KernelDriverDrives(platform::Platform& machine) {
  return std::make_unique<KernelDriver>(machine);
}

}  // namespace zelkor::drives
