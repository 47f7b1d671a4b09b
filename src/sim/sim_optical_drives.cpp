/*
 * Serves the simulated drives through two views: drive letters with pass-through handles, and the
 * ASPI layer, which addresses drives by adapter, target and lun. Both views consult the per-drive
 * attached flags, so a drive the device tree removed vanishes from letters, type queries and ASPI
 * lookups alike. Both views end in the same SimulatedDrive::execute, and the ASPI layer answers
 * only while its load count is above zero.
 */
#include "sim/sim_optical_drives.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace zelkor::sim {

namespace {

// A pass-through handle that forwards commands to one drive and answers the address query as that
// drive's machine-file entry says.
class SimDriveHandle final : public platform::DriveHandle {
 public:
  explicit SimDriveHandle(SimulatedDrive& drive) : drive_(&drive) {}

  platform::ScsiOutcome execute(const platform::ScsiCommand& command) override {
    return drive_->execute(command);
  }

  std::optional<platform::AddressAnswer> queryAddress() override {
    // Answer gives the configured address, Empty reports success with no address, and Unsupported
    // falls through to nullopt, meaning the query itself is unavailable.
    switch (drive_->config().addressQuery) {
      case AddressQuery::Answer:
        return platform::AddressAnswer{true, drive_->config().address};
      case AddressQuery::Empty:
        return platform::AddressAnswer{false, {}};
      case AddressQuery::Unsupported:
        break;
    }
    return std::nullopt;
  }

 private:
  SimulatedDrive* drive_;
};

}  // namespace

SimOpticalDrives::SimOpticalDrives(const LogicalDrivesConfig& logical,
                                   const std::vector<DriveConfig>& drives,
                                   const platform::Clock& clock)
    : logical_(logical), attached_(std::make_unique<std::atomic<bool>[]>(drives.size())) {
  for (const DriveConfig& config : drives) {
    // attached_ is sized before any drive is added, so index drives_.size() is the slot of the
    // drive about to be pushed; every drive starts attached.
    attached_[drives_.size()].store(true);
    drives_.push_back(std::make_unique<SimulatedDrive>(config, clock));
  }
}

std::optional<std::vector<std::string>> SimOpticalDrives::logicalDriveRoots() const {
  if (!logical_.listReadable) return std::nullopt;
  std::vector<std::string> roots;
  // Non-optical roots from the machine file are listed whatever the attached flags say; only the
  // optical drives are filtered.
  for (const LogicalRoot& other : logical_.others) roots.push_back(other.root);
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    if (attached(i) && !drives_[i]->config().root.empty()) {
      roots.push_back(drives_[i]->config().root);
    }
  }
  // The system lists its drives in letter order.
  std::sort(roots.begin(), roots.end());
  return roots;
}

platform::DriveType SimOpticalDrives::driveType(const std::string& root) const {
  // Configured other roots are checked first, so a root listed there keeps its configured type
  // even if an optical drive shares it.
  for (const LogicalRoot& other : logical_.others) {
    if (other.root == root) return other.type;
  }
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    if (attached(i) && drives_[i]->config().root == root) return platform::DriveType::CdRom;
  }
  return platform::DriveType::NoRoot;
}

SimulatedDrive* SimOpticalDrives::find(const std::string& idOrRoot) {
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    const DriveConfig& config = drives_[i]->config();
    if (attached(i) && (config.id == idOrRoot || config.root == idOrRoot)) return drives_[i].get();
  }
  return nullptr;
}

SimulatedDrive* SimOpticalDrives::byLetter(const std::string& root) const {
  // The device is named by the drive letter, as \\.\D: names it.
  auto letter = [](const std::string& text) { return text.substr(0, 2); };
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    const std::string& own = drives_[i]->config().root;
    if (attached(i) && !own.empty() && letter(own) == letter(root)) return drives_[i].get();
  }
  return nullptr;
}

platform::OpenedDrive SimOpticalDrives::open(const std::string& root) {
  SimulatedDrive* drive = byLetter(root);
  if (!drive) return {nullptr, platform::kErrorFileNotFound};
  // A found drive may still refuse to open as its config says; NotFound yields the same error as a
  // missing letter.
  switch (drive->config().open) {
    case DriveOpen::Ok:
      return {std::make_unique<SimDriveHandle>(*drive), 0};
    case DriveOpen::AccessDenied:
      return {nullptr, platform::kErrorAccessDenied};
    case DriveOpen::NotFound:
      break;
  }
  return {nullptr, platform::kErrorFileNotFound};
}

SimAspiLayer::SimAspiLayer(const AspiConfig& config, SimOpticalDrives& drives)
    : config_(config), drives_(&drives) {}

bool SimAspiLayer::load() {
  if (!config_.library) return false;
  ++holders_;
  ++loads_;
  return true;
}

void SimAspiLayer::unload() {
  // Freeing a module more often than it was loaded changes nothing.
  int held = holders_.load();
  // The decrement happens only while the count is positive, so a surplus unload leaves it at zero;
  // a failed exchange reloads `held` and retries.
  while (held > 0 && !holders_.compare_exchange_weak(held, held - 1)) {
  }
}

std::uint32_t SimAspiLayer::supportInfo() {
  if (config_.supportInfoFaults) throw std::runtime_error("ASPI manager fault");
  // Status goes in bits 8 and up and the adapter count in the low byte: status 1 with 2 adapters
  // gives 0x102.
  return (std::uint32_t(config_.status) << 8) | config_.adapters;
}

std::uint8_t SimAspiLayer::inquireAdapter(std::uint8_t adapter, std::uint8_t& adapterCount) {
  if (!loaded() || adapter >= config_.adapters) return platform::aspi::kInvalidAdapter;
  adapterCount = config_.adapters;
  return platform::aspi::kComplete;
}

const AspiDeviceConfig* SimAspiLayer::deviceAt(std::uint8_t adapter, std::uint8_t target,
                                               std::uint8_t lun) const {
  for (const AspiDeviceConfig& device : config_.devices) {
    if (device.adapter != adapter || device.target != target || device.lun != lun) continue;
    // A drive the system no longer has is no device of the layer either.
    if (!device.drive.empty() && !drives_->find(device.drive)) return nullptr;
    return &device;
  }
  return nullptr;
}

std::uint8_t SimAspiLayer::deviceType(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun,
                                      std::uint8_t& type) {
  if (!loaded() || adapter >= config_.adapters) return platform::aspi::kInvalidAdapter;
  const AspiDeviceConfig* device = deviceAt(adapter, target, lun);
  if (!device) return platform::aspi::kNoDevice;
  type = device->type;
  return platform::aspi::kComplete;
}

platform::AspiExecuteResult SimAspiLayer::execute(std::uint8_t adapter, std::uint8_t target,
                                                  std::uint8_t lun,
                                                  const platform::ScsiCommand& command) {
  platform::AspiExecuteResult result;
  // An unloaded layer or an unknown address ends as kNoDevice without the command reaching any
  // drive.
  const AspiDeviceConfig* device = loaded() ? deviceAt(adapter, target, lun) : nullptr;
  SimulatedDrive* drive = device ? drives_->find(device->drive) : nullptr;
  if (!drive) {
    result.status = platform::aspi::kNoDevice;
    return result;
  }
  result.outcome = drive->execute(command);
  // A transport failure with ETIMEDOUT maps to kPending; other transport failures and a non-good
  // SCSI status map to kError.
  if (result.outcome.transportOk && result.outcome.statusGood()) {
    result.status = platform::aspi::kComplete;
  } else if (!result.outcome.transportOk && result.outcome.osError == ETIMEDOUT) {
    result.status = platform::aspi::kPending;  // the completion event never came in time
  } else {
    result.status = platform::aspi::kError;
  }
  return result;
}

}  // namespace zelkor::sim
