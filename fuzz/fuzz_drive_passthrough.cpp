// A hostile drive behind the pass-through door. Two CD/DVD drives are listed; each open, each
// address query and each command's outcome (transport, status, sense, bytes moved, data) comes
// from the fuzz bytes. The ATAPI engine enumerates and identifies them, then flashes the first
// with the sequence the first fuzz byte picks, verifies and reads the identity again, as the
// update does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "atapi/atapi_device.h"
#include "fuzz/hostile_machine.h"

using namespace zelkor;
using fuzzing::FuzzBytes;

namespace {

// One command's outcome, from a header byte:
//   bits 0-1  3: the transport call fails (the next byte is the system error), else it succeeds
//   bits 2-3  status: Good, Check Condition, Busy, or the next byte as it is
//   bit  4    sense data follow: a length byte (up to 32), then the bytes
//   bit  5    the bytes moved are the next word (claims beyond the request included), else all
//   bit  6    data-in: short of bytes, the rest of the buffer keeps what it held
class HostileHandle final : public platform::DriveHandle {
 public:
  explicit HostileHandle(FuzzBytes& bytes) : bytes_(&bytes) {}

  platform::ScsiOutcome execute(const platform::ScsiCommand& command) override {
    platform::ScsiOutcome outcome;
    const std::uint8_t header = bytes_->byte();
    if ((header & 0x03) == 0x03) {
      outcome.osError = bytes_->byte();
      return outcome;
    }
    outcome.transportOk = true;
    switch ((header >> 2) & 0x03) {
      case 0:
        outcome.scsiStatus = platform::kStatusGood;
        break;
      case 1:
        outcome.scsiStatus = platform::kStatusCheckCondition;
        break;
      case 2:
        outcome.scsiStatus = platform::kStatusBusy;
        break;
      default:
        outcome.scsiStatus = bytes_->byte();
        break;
    }
    if ((header & 0x10) != 0) {
      std::vector<std::uint8_t> sense(bytes_->byte() % 33);
      bytes_->fill(sense);
      outcome.setSense(sense);
    }
    outcome.transferred =
        (header & 0x20) != 0 ? bytes_->word() : static_cast<std::uint32_t>(command.data.size());
    if (command.direction == platform::DataDirection::In) {
      const std::size_t filled =
          (header & 0x40) != 0 ? std::min<std::size_t>(outcome.transferred, command.data.size())
                               : command.data.size();
      bytes_->fill(command.data.first(filled));
    }
    return outcome;
  }

  std::optional<platform::AddressAnswer> queryAddress() override {
    const std::uint8_t answer = bytes_->byte();
    if ((answer & 0x80) != 0) return std::nullopt;
    platform::AddressAnswer address;
    address.valid = (answer & 0x40) == 0;
    address.address.portNumber = answer & 0x03;
    address.address.pathId = (answer >> 2) & 0x01;
    address.address.targetId = (answer >> 3) & 0x01;
    address.address.lun = (answer >> 4) & 0x01;
    return address;
  }

 private:
  FuzzBytes* bytes_;
};

class HostileDrives final : public platform::OpticalDrives {
 public:
  explicit HostileDrives(FuzzBytes& bytes) : bytes_(&bytes) {}
  std::optional<std::vector<std::string>> logicalDriveRoots() const override {
    return std::vector<std::string>{"C:\\", "D:\\", "E:\\"};
  }
  platform::DriveType driveType(const std::string& root) const override {
    return root == "C:\\" ? platform::DriveType::Fixed : platform::DriveType::CdRom;
  }
  platform::OpenedDrive open(const std::string&) override {
    // An open fails now and then, as with a drive another program holds.
    if ((bytes_->byte() & 0x0F) == 0x0F) return {nullptr, platform::kErrorAccessDenied};
    return {std::make_unique<HostileHandle>(*bytes_), 0};
  }

 private:
  FuzzBytes* bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  FuzzBytes bytes(data + 1, size - 1);
  const std::uint8_t choice = data[0];
  fuzzing::PollingClock clock;
  fuzzing::FixedFacts facts(platform::OsFamily::WinNT);
  HostileDrives drives(bytes);
  atapi::DeviceServices services;
  services.clock = &clock;
  services.facts = &facts;
  services.drives = &drives;

  atapi::AtapiDevice device(services, (choice & 0x80) != 0 ? 1 : 0);
  if (device.DriveCount() > 2) __builtin_trap();  // C: is no CD/DVD drive
  for (int i = 0; i < device.DriveCount(); ++i) {
    const atapi::DriveRecord* record = device.DriveAt(i);
    if (record == nullptr) __builtin_trap();  // the count covers present records only
  }
  if (!device.SelectDrive(0)) return 0;

  const bool transferOption = (choice & 0x40) != 0;
  const std::span<const std::uint8_t> image =
      fuzzing::TestImage((choice & 0x20) != 0 ? 131072 : 65536);
  device.WaitReady(30);
  (void)device.IdentityCheck();
  if (device.ReadFlashId()) (void)device.UploadProfile();
  bool flashed = false;
  switch (choice & 0x07) {
    case 0:
      flashed = device.FlashImage(image, transferOption, (choice & 0x08) != 0);
      break;
    case 1:
      flashed = device.FlashSmallImage(image, transferOption);
      break;
    case 2:
      flashed = device.FlashChunkedImage(image);
      break;
    case 3:
      flashed = device.BankFlash(image, 4096, transferOption);
      break;
    case 4:
      flashed = device.BufferFlash(image, transferOption);
      break;
    case 5:
      flashed = device.BlockDownload(image);
      break;
    case 6:
      flashed = device.LoadImageChecked(image);
      break;
    default:
      flashed = device.PostFlashHandshake();
      break;
  }
  if (device.Last().transferred > atapi::kTransferBufferSize) __builtin_trap();
  if (flashed) (void)device.VerifyFlash(image, transferOption);
  (void)device.RefreshIdentity();
  return 0;
}
