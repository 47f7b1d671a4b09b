// The pass-through engine's drives for zelkor-drives: the listing, and a flash copy read with
// the vendor flash read through a pass-through that refuses every command that could write.
#include "drive_listing.h"
#include "engine_drives.h"
#include "read_only_drives.h"

namespace zelkor::drives {

namespace {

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
