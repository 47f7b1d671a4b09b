#pragma once
// The controller maker's kernel driver on the simulated machine, written from the driver's side
// of its request table: the NT family's driver (opened as \\.\MtkSys, codes 0x950024xx) or the
// 9x family's virtual device driver (\\.\mtkvxd.vxd, codes 0x10xx), whichever the machine's
// family runs; the other family's codes are refused.
//
// It opens only when the program has installed its file in the system directory
// (DRIVERS\MTK.SYS on NT, MTKVXD.VXD on 9x) and, on NT, registered the service "MTK"; the
// machine file can make it refuse access (error 5) or never open (error 2). Behind it are the
// eight IDE slots (0x1F0, 0x170, 0x1E8, 0x168 with select bytes 0xA0 and 0xB0), each reaching
// the drive whose slot it is through a KernelDriveDoor, and the PCI configuration space
// (through ports 0xCF8/0xCFC on NT, its own configuration requests on 9x).
//
// Every answer follows the request table: records are little-endian, a request's outcome is
// the first byte of its output unless the record says otherwise (byte 12 of the flash byte and
// ID records, byte 512 of the identification, the done flag of the status block). The request
// itself fails (returns false) only for a code the driver does not know or a record too short.
//
// Taking the CD-ROM devices away (9x) removes every CD-ROM device from the system; they come
// back when the driver resets a drive, which every flash ends with, as the system detects the
// restarted drive again.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/kernel_driver.h"
#include "platform/port_io.h"
#include "sim/kdriver/kernel_drive_door.h"
#include "sim/kdriver/sim_pci_space.h"
#include "sim/machine_config.h"
#include "sim/sim_device_manager.h"
#include "sim/sim_optical_drives.h"
#include "sim/sim_system_store.h"

namespace zelkor::sim {

// The eight slots: slot = channel * 2 + device.
inline constexpr std::array<std::uint16_t, 4> kKernelSlotBases{0x1F0, 0x170, 0x1E8, 0x168};
std::optional<std::uint8_t> KernelSlotOf(std::uint16_t base, std::uint8_t selectByte);

class SimKernelDriver final : public platform::KernelDriverAccess {
 public:
  SimKernelDriver(const MachineConfig& config, SimSystemStore& store, SimOpticalDrives& drives,
                  SimDeviceManager& devices, SimPciSpace& pci, platform::PortIo& ports,
                  const platform::Clock& clock);
  ~SimKernelDriver() override;

  bool needsInstalledFiles() const override { return true; }
  // The machine looks only at the files' sizes: the stand-in blocks do.
  bool takesStandInFiles() const override { return true; }
  std::unique_ptr<platform::KernelDriverChannel> open(const std::string& deviceName,
                                                      int& osError) override;

  // ---- What tests observe ----
  struct Selection {
    std::uint16_t base = 0;
    std::uint8_t selectByte = 0;
    std::uint32_t accessFlag = 0;
    std::uint32_t partnerFlag = 0;
  };
  int opens() const;
  std::optional<Selection> lastSelection() const;
  // The door of a slot, null when no drive sits there.
  KernelDriveDoor* door(std::size_t slot) { return doors_.at(slot).get(); }

 private:
  class Channel;
  bool handle(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
              std::uint32_t& returned);
  bool installed() const;

  platform::OsFamily family_;
  KernelDriverConfig config_;
  SimSystemStore* store_;
  SimDeviceManager* devices_;
  SimPciSpace* pci_;
  platform::PortIo* ports_;
  std::array<std::unique_ptr<KernelDriveDoor>, 8> doors_;

  mutable std::mutex mutex_;
  int opens_ = 0;
  std::optional<Selection> selection_;
  std::optional<std::uint8_t> selectedSlot_;
  bool selectionDone_ = false;
  std::vector<std::string> stoppedCdroms_;
};

}  // namespace zelkor::sim
