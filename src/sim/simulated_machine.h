#pragma once
// The simulated machine: every platform service answered from a machine file.
#include <filesystem>
#include <memory>

#include "platform/absent_devices.h"
#include "platform/platform.h"
#include "sim/ide/sim_port_space.h"
#include "sim/kdriver/sim_kernel_driver.h"
#include "sim/kdriver/sim_pci_space.h"
#include "sim/machine_config.h"
#include "sim/sim_device_manager.h"
#include "sim/sim_drive_claims.h"
#include "sim/sim_inhibitor.h"
#include "sim/sim_optical_drives.h"
#include "sim/sim_port_library.h"
#include "sim/sim_power_source.h"
#include "sim/sim_system_facts.h"
#include "sim/sim_system_store.h"

namespace zelkor::sim {

class SimulatedMachine final : public platform::Platform {
 public:
  explicit SimulatedMachine(const MachineConfig& config);

  platform::Clock& clock() override { return clock_; }
  platform::SystemFacts& systemFacts() override { return facts_; }
  platform::PowerSource& power() override { return power_; }
  platform::SystemStore& store() override { return store_; }
  platform::OpticalDrives& opticalDrives() override {
    return recorder_ ? *recorder_ : static_cast<platform::OpticalDrives&>(drives_);
  }
  platform::AspiLayer* aspi() override { return aspi_.get(); }
  platform::PortIo& portIo() override { return ports_; }
  platform::PortLibrary& portLibrary() override { return portLibrary_; }
  platform::DeviceManager& deviceManager() override { return devices_; }
  platform::KernelDriverAccess& kernelDriver() override { return kernelDriver_; }
  platform::ShutdownInhibitor& shutdownInhibitor() override { return inhibitor_; }
  // In the sandbox, so that runs on different machines never meet, and runs on one machine do.
  platform::InstanceLock& instanceLock() override { return instanceLock_; }
  platform::DriveClaims& driveClaims() override { return claims_; }

  const MachineConfig& config() const { return config_; }
  SimSystemFacts& simFacts() { return facts_; }
  SimSystemStore& simStore() { return store_; }
  // The simulated CD/DVD drives, in machine-file order, and the ASPI layer (or null).
  SimOpticalDrives& simDrives() { return drives_; }
  SimulatedDrive& drive(std::size_t index) { return drives_.drive(index); }
  SimAspiLayer* simAspi() { return aspi_.get(); }
  // The port space with the IDE channels and the drives on them.
  SimPortSpace& simPorts() { return ports_; }
  SimPortLibrary& simPortLibrary() { return portLibrary_; }
  SimDeviceManager& simDevices() { return devices_; }
  // The PCI configuration space (kept in the sandbox's file "pci" when the machine has a sandbox
  // of its own) and the kernel driver with its doors to the drives.
  SimPciSpace& simPci() { return pci_; }
  SimKernelDriver& simKernelDriver() { return kernelDriver_; }
  SimInhibitor& simInhibitor() { return inhibitor_; }
  SimDriveClaims& simClaims() { return claims_; }
  // Records every pass-through command to `file` (JSON lines) from now on.
  void recordTo(const std::filesystem::path& file);

 private:
  MachineConfig config_;
  platform::SteadyClock clock_;
  SimSystemFacts facts_;
  SimPowerSource power_;
  SimSystemStore store_;
  SimOpticalDrives drives_;
  std::unique_ptr<SimAspiLayer> aspi_;
  std::unique_ptr<platform::OpticalDrives> recorder_;
  SimPortSpace ports_;
  SimPortLibrary portLibrary_;
  SimDeviceManager devices_;
  SimPciSpace pci_;
  SimKernelDriver kernelDriver_;
  SimInhibitor inhibitor_;
  platform::InstanceLockFile instanceLock_;
  SimDriveClaims claims_;
};

// Loads `file` and builds the machine it describes; throws MachineFileError. With
// ZELKOR_RECORD=FILE in the environment the machine records its drive traffic to FILE.
std::unique_ptr<SimulatedMachine> LoadSimulatedMachine(const std::filesystem::path& file);

}  // namespace zelkor::sim
