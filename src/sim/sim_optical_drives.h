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
  SimulatedDrive& drive(std::size_t index) { return *drives_.at(index); }
  // By id (or root); null when there is none.
  SimulatedDrive* find(const std::string& idOrRoot);

 private:
  LogicalDrivesConfig logical_;
  std::vector<std::unique_ptr<SimulatedDrive>> drives_;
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
