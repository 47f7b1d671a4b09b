#pragma once
// The simulated machine's logical drives with its CD/DVD drives behind the pass-through, and
// the optional ASPI layer with its own view of them.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/optical_drives.h"
#include "sim/drive/drive_config.h"
#include "sim/drive/simulated_drive.h"

namespace zelkor::sim {

class SimOpticalDrives final : public platform::OpticalDrives {
 public:
  SimOpticalDrives(const LogicalDrivesConfig& logical, const std::vector<DriveConfig>& drives,
                   const platform::Clock& clock);

  std::optional<std::vector<std::string>> logicalDriveRoots() const override;
  platform::DriveType driveType(const std::string& root) const override;
  platform::OpenedDrive open(const std::string& root) override;

  std::size_t size() const { return drives_.size(); }
  // Every drive of the machine, whether the system has it or not.
  SimulatedDrive& drive(std::size_t index) { return *drives_.at(index); }
  // By id (or root) among the drives the system has; null when there is none.
  SimulatedDrive* find(const std::string& idOrRoot);

  // Whether the system has the drive: one its device tree removed is gone from the drive letters
  // and the ASPI view, while the ports still reach it, as they lie below the system.
  bool attached(std::size_t index) const { return attached_[index].load(); }
  void setAttached(std::size_t index, bool attached) { attached_[index].store(attached); }

 private:
  // The drive behind `root`'s letter, when the system has it.
  SimulatedDrive* byLetter(const std::string& root) const;

  LogicalDrivesConfig logical_;
  std::vector<std::unique_ptr<SimulatedDrive>> drives_;
  // Changed by the device tree on one thread, read by the pass-through on others.
  std::unique_ptr<std::atomic<bool>[]> attached_;
};

class SimAspiLayer final : public platform::AspiLayer {
 public:
  SimAspiLayer(const AspiConfig& config, SimOpticalDrives& drives);

  // The library is counted as the system counts a loaded module: every load needs its own
  // unload, and the layer answers as long as one load is still held.
  bool load() override;
  void unload() override;
  bool hasSupportInfo() const override { return config_.supportInfoExport; }
  bool hasSendCommand() const override { return config_.sendCommandExport; }
  std::uint32_t supportInfo() override;
  std::uint8_t inquireAdapter(std::uint8_t adapter, std::uint8_t& adapterCount) override;
  std::uint8_t deviceType(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun,
                          std::uint8_t& type) override;
  platform::AspiExecuteResult execute(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun,
                                      const platform::ScsiCommand& command) override;

  bool loaded() const { return holders_ > 0; }
  int loads() const { return loads_; }

 private:
  const AspiDeviceConfig* deviceAt(std::uint8_t adapter, std::uint8_t target,
                                   std::uint8_t lun) const;

  AspiConfig config_;
  SimOpticalDrives* drives_;
  // Devices load and free the layer on the user-interface thread while workers send through it.
  std::atomic<int> holders_ = 0;
  std::atomic<int> loads_ = 0;
};

}  // namespace zelkor::sim
