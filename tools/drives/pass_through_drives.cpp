// The pass-through engine's drives for zelkor-drives: the listing, and a flash copy read with
// the vendor flash read through a pass-through that refuses every command that could write.
#include <algorithm>

#include "drive_listing.h"
#include "engine_drives.h"
#include "read_only_drives.h"

namespace zelkor::drives {

namespace {

// Drives that protect this range answer the flash read there with zeros (the verification
// after a flash accepts them as such), so a copy may not hold the drive's own bytes there.
constexpr std::size_t kGuardedStart = 0x2000;
constexpr std::size_t kGuardedEnd = 0x4000;

class PassThrough final : public EngineDrives {
 public:
  explicit PassThrough(atapi::DeviceServices services)
      : services_(services), readOnly_(*services.drives) {
    services_.drives = &readOnly_;
    // As the listing does: ASPI commands cannot be filtered at a handle.
    if (services_.facts->family() == platform::OsFamily::WinNT) services_.aspi = nullptr;
  }

  void list(bool json, std::ostream& out) override { ListDrives(services_, json, out); }

  int count() override { return atapi::AtapiDevice(services_, 1).DriveCount(); }

  FlashCopy readFlash(int index, const ReadProgress& progress) override {
    atapi::AtapiDevice device(services_, 1);
    FlashCopy copy;
    if (!device.SelectDrive(index)) {
      copy.failure =
          "the drive could not be opened (error " + std::to_string(device.LastOsError()) + ")";
      return copy;
    }
    if (!device.ReadWholeFlash(copy.bytes, progress)) {
      copy.failure = "the drive did not answer the flash read (sense key " +
                     std::to_string(device.Last().senseKey) + ")";
    } else if (copy.bytes.size() >= kGuardedEnd &&
               std::all_of(copy.bytes.begin() + kGuardedStart, copy.bytes.begin() + kGuardedEnd,
                           [](std::uint8_t b) { return b == 0; })) {
      copy.note =
          "bytes 0x2000-0x3FFF read as zeros, as on drives that protect them; the copy may not "
          "hold the drive's own data there, and flashing it back writes zeros over that range";
    }
    device.CloseDrive();
    return copy;
  }

 private:
  atapi::DeviceServices services_;
  ReadOnlyDrives readOnly_;
};

}  // namespace

std::unique_ptr<EngineDrives> PassThroughDrives(atapi::DeviceServices services) {
  return std::make_unique<PassThrough>(services);
}

}  // namespace zelkor::drives
