/*
 * Builds the simulated device tree once from the machine configuration and then answers the
 * platform's device queries from it. The constructor lays down the controllers first (the built-in
 * one, then each configured one at consecutive PCI slots) and the CD-ROM devices after them, so
 * that each drive can be matched to a controller by its I/O base. It then applies the removals
 * saved by an earlier run. Whether a CD-ROM is present is never stored here; it is read from the
 * attachment flags of the shared SimOpticalDrives. Removing, restoring and re-enumerating all work
 * by flipping those flags and then rewriting the state file.
 */
#include "sim/sim_device_manager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>

#include "sim/sim_optical_drives.h"

namespace zelkor::sim {

namespace {

// The setup classes the system files these devices under.
constexpr const char* kHdcClass = "{4D36E96A-E325-11CE-BFC1-08002BE10318}";
constexpr const char* kScsiAdapterClass = "{4D36E97B-E325-11CE-BFC1-08002BE10318}";
constexpr const char* kCdromClass = "{4D36E965-E325-11CE-BFC1-08002BE10318}";

// The PCI device number the first [[ports.controller]] sits at; the built-in one is device 1.
constexpr std::uint32_t kFirstSlot = 8;

std::string Upper(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return result;
}

std::string Lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return result;
}

// Instance identifiers name device nodes without regard to case.
bool SameNode(std::string_view a, std::string_view b) {
  return Upper(a) == Upper(b);
}

// Produces the class, a backslash and a four-digit number, and advances the caller's per-class
// counter. The modulo keeps the number at four digits: a counter of 3 gives "\0003", and so does a
// counter of 10003.
std::string DriverKey(const char* deviceClass, int& counter) {
  char number[8];
  std::snprintf(number, sizeof number, "%04d", counter++ % 10000);
  return std::string(deviceClass) + "\\" + number;
}

// The hardware identifier of a PCI device: its instance identifier without the instance part.
std::string HardwareIdOf(const std::string& instanceId) {
  // An identifier "A\B\1" becomes "A\B". With no backslash at all, rfind gives npos and the whole
  // identifier is kept.
  return instanceId.substr(0, instanceId.rfind('\\'));
}

std::string PciLocation(std::uint32_t slot, std::uint32_t function) {
  return "PCI bus 0, device " + std::to_string(slot) + ", function " + std::to_string(function);
}

// Strips trailing spaces only, so padded vendor and product fields read cleanly in the friendly
// name; leading spaces stay.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Both ends of a range count, so a range {0x170, 0x177} holds 0x170 as well as 0x177.
bool Holds(const std::vector<platform::IoResource>& io, std::uint16_t port) {
  return std::any_of(io.begin(), io.end(), [&](const platform::IoResource& r) {
    return r.start <= port && port <= r.end;
  });
}

}  // namespace

// Spaces become underscores without being trimmed first. Vendor "VEND " and product "DISC" at
// position 0 give "IDE\CdRomVEND__DISC\0".
std::string DefaultCdromDeviceId(const DriveConfig& drive, std::size_t position) {
  std::string name = "CdRom" + drive.vendor + "_" + drive.product;
  std::replace(name.begin(), name.end(), ' ', '_');
  return "IDE\\" + name + "\\" + std::to_string(position);
}

// The position counts from 0 but the instance suffix counts from 1, so the first configured
// controller ends in "\1".
std::string DefaultControllerInstanceId(ControllerClass deviceClass, std::size_t position) {
  const bool ide = deviceClass == ControllerClass::Ide;
  return std::string(ide ? "PCI\\VEN_1095&DEV_0680\\" : "PCI\\VEN_1000&DEV_0030\\") +
         std::to_string(position + 1);
}

std::string DefaultControllerDescription(ControllerClass deviceClass) {
  return deviceClass == ControllerClass::Ide ? "PCI IDE Controller" : "PCI SCSI Adapter";
}

SimDeviceManager::SimDeviceManager(const MachineConfig& config, SimOpticalDrives& drives,
                                   std::optional<std::filesystem::path> stateFile)
    : functions_(config.devices.functions),
      resourceFunctions_(config.devices.resourceFunctions),
      drives_(&drives),
      stateFile_(std::move(stateFile)) {
  // Each setup class numbers its driver keys separately, so the first IDE controller and the first
  // CD-ROM both end in "\0000". The built-in controller, when there is one, takes the first IDE
  // key before any configured IDE controller.
  int hdcKeys = 0;
  int scsiKeys = 0;
  int cdromKeys = 0;
  if (config.ports.legacyChannels) {
    Controller builtIn;
    platform::DeviceProperties& p = builtIn.properties;
    p.instanceId = kBuiltInIdeInstanceId;
    p.description = "Standard Dual Channel PCI IDE Controller";
    p.enumerator = "PCI";
    p.physicalObject = "\\Device\\NTPNP_PCI0001";
    p.driverKey = DriverKey(kHdcClass, hdcKeys);
    p.location = PciLocation(1, 1);
    p.hardwareIds = HardwareIdOf(p.instanceId);
    p.compatibleIds = "PCI\\CC_010180";
    p.uiNumber = 1;
    // Packs the device number into the high 16 bits and the function into the low ones: device 1,
    // function 1 gives 0x10001.
    p.busAddress = (1u << 16) | 1u;
    // Two eight-port blocks, each with one single-port range. This is the same shape the loop
    // below gives each configured controller from its base and control ports.
    builtIn.io = {{0x1F0, 0x1F7}, {0x3F6, 0x3F6}, {0x170, 0x177}, {0x376, 0x376}};
    controllers_.push_back(std::move(builtIn));
  }
  for (std::size_t i = 0; i < config.ports.controllers.size(); ++i) {
    const IdeControllerConfig& entry = config.ports.controllers[i];
    const bool ide = entry.deviceClass == ControllerClass::Ide;
    // The i-th configured controller sits at slot 8 + i, so the second one is device 9. The slot
    // also sets its physical object name, UI number and bus address.
    const std::uint32_t slot = kFirstSlot + std::uint32_t(i);
    Controller controller;
    platform::DeviceProperties& p = controller.properties;
    // A machine put together in code may leave the names out.
    p.instanceId = entry.instanceId.empty() ? DefaultControllerInstanceId(entry.deviceClass, i)
                                            : entry.instanceId;
    p.description = entry.description.empty() ? DefaultControllerDescription(entry.deviceClass)
                                              : entry.description;
    p.enumerator = "PCI";
    // Slot 8 gives "\Device\NTPNP_PCI0018".
    p.physicalObject = "\\Device\\NTPNP_PCI00" + std::to_string(10 + slot);
    p.driverKey = ide ? DriverKey(kHdcClass, hdcKeys) : DriverKey(kScsiAdapterClass, scsiKeys);
    // Lowering applies to the whole key, the class part included.
    if (entry.lowerCaseDriverKey) p.driverKey = Lower(p.driverKey);
    p.location = PciLocation(slot, 0);
    p.hardwareIds = HardwareIdOf(p.instanceId);
    p.compatibleIds = ide ? "PCI\\CC_0101" : "PCI\\CC_0100";
    p.uiNumber = slot;
    // Function 0 leaves only the device number in the address: slot 8 gives 0x80000.
    p.busAddress = slot << 16;
    controller.io = {{entry.base, entry.base + 7u}, {entry.control, entry.control}};
    // Extra spans count for drive matching as well, since Holds looks at every range in io.
    for (const IoPortSpan& span : entry.extraIo) controller.io.push_back({span.start, span.end});
    controllers_.push_back(std::move(controller));
  }
  // Drive i pairs with devices.cdroms[i] by position only, so both lists must stay in the same
  // order.
  for (std::size_t i = 0; i < config.drives.size(); ++i) {
    const DriveConfig& drive = config.drives[i];
    // A machine put together in code may leave its drives' device entries out.
    const CdromDeviceConfig device = i < config.devices.cdroms.size()
                                         ? config.devices.cdroms[i]
                                         : CdromDeviceConfig{DefaultCdromDeviceId(drive, i)};
    Cdrom cdrom;
    platform::DeviceProperties& p = cdrom.properties;
    p.instanceId = device.deviceId;
    p.description = "CD-ROM Drive";
    p.enumerator = drive.ide ? "IDE" : "SCSI";
    p.physicalObject = "\\Device\\CdRom" + std::to_string(i);
    p.driverKey = DriverKey(kCdromClass, cdromKeys);
    p.hardwareIds = HardwareIdOf(p.instanceId);
    p.compatibleIds = "GenCdRom";
    p.friendlyName = Trimmed(drive.vendor) + " " + Trimmed(drive.product);
    // An IDE drive uses its device number as the bus address; any other drive uses 0.
    p.busAddress = drive.ide ? drive.ide->device : 0u;
    cdrom.drive = i;
    cdrom.removalFails = device.removalFails;
    // Checks the drive's base port against each controller's ranges in order, built-in first, and
    // the first controller that holds it wins. With no match, controller stays empty, and
    // reenumerate then never brings the drive back; only restoreDevice can.
    if (drive.ide) {
      const auto home =
          std::find_if(controllers_.begin(), controllers_.end(),
                       [&](const Controller& c) { return Holds(c.io, drive.ide->base); });
      if (home != controllers_.end()) cdrom.controller = home->properties.instanceId;
    } else if (config.ports.legacyChannels) {
      cdrom.controller = kBuiltInIdeInstanceId;
    }
    cdroms_.push_back(std::move(cdrom));
  }
  // Must run after cdroms_ is filled, because it marks the saved removals by looking up these
  // devices.
  load();
}

bool SimDeviceManager::present(const Cdrom& cdrom) const {
  return drives_->attached(cdrom.drive);
}

// Controllers are always listed, but CD-ROMs only while attached. Returns nullopt while device
// functions are off.
std::optional<std::vector<platform::DeviceProperties>> SimDeviceManager::presentDevices() const {
  if (!functions_) return std::nullopt;
  std::vector<platform::DeviceProperties> devices;
  for (const Controller& controller : controllers_) devices.push_back(controller.properties);
  for (const Cdrom& cdrom : cdroms_) {
    if (present(cdrom)) devices.push_back(cdrom.properties);
  }
  return devices;
}

// Matches without regard to case, through SameNode.
const SimDeviceManager::Controller* SimDeviceManager::locateController(
    std::string_view instanceId) const {
  for (const Controller& controller : controllers_) {
    if (SameNode(controller.properties.instanceId, instanceId)) return &controller;
  }
  return nullptr;
}

const SimDeviceManager::Cdrom* SimDeviceManager::locatePresentCdrom(
    std::string_view instanceId) const {
  for (const Cdrom& cdrom : cdroms_) {
    if (present(cdrom) && SameNode(cdrom.properties.instanceId, instanceId)) return &cdrom;
  }
  return nullptr;
}

// A controller reports its ranges whatever the state of its drives. A present CD-ROM has no ports
// of its own and reports an empty list; a removed or unknown device reports nullopt.
std::optional<std::vector<platform::IoResource>> SimDeviceManager::allocatedIo(
    std::string_view instanceId) const {
  if (!resourcesAvailable()) return std::nullopt;
  if (const Controller* controller = locateController(instanceId)) return controller->io;
  if (locatePresentCdrom(instanceId)) return std::vector<platform::IoResource>{};
  return std::nullopt;
}

std::optional<std::vector<std::string>> SimDeviceManager::cdromDevices() const {
  if (!functions_) return std::nullopt;
  std::vector<std::string> ids;
  for (const Cdrom& cdrom : cdroms_) {
    if (present(cdrom)) ids.push_back(cdrom.properties.instanceId);
  }
  return ids;
}

bool SimDeviceManager::removeDevice(std::string_view deviceId) {
  if (!functions_) return false;
  for (const Cdrom& cdrom : cdroms_) {
    // Compares exactly, case included, unlike the lookups that go through SameNode.
    if (!present(cdrom) || cdrom.properties.instanceId != deviceId) continue;
    // A device marked removalFails stays present, and nothing is saved.
    if (cdrom.removalFails) return false;
    drives_->setAttached(cdrom.drive, false);
    save();
    return true;
  }
  return false;
}

bool SimDeviceManager::reenumerate(std::string_view instanceId) {
  if (!functions_) return false;
  const Controller* controller = locateController(instanceId);
  // A controller identifier is tried before a CD-ROM identifier.
  const Cdrom* cdrom = controller ? nullptr : locatePresentCdrom(instanceId);
  if (!controller && !cdrom) return false;
  // Counts before the controller branch. Re-enumerating a present CD-ROM therefore still counts
  // and returns true, without changing anything else.
  ++reenumerations_[Upper(instanceId)];
  if (controller) {
    // The system finds again every device behind the controller.
    bool changed = false;
    for (const Cdrom& behind : cdroms_) {
      // Matches the drive's controller by the exact identifier string and brings back only removed
      // drives.
      if (present(behind) || behind.controller != controller->properties.instanceId) continue;
      drives_->setAttached(behind.drive, true);
      changed = true;
    }
    // Rewrites the state file only when some drive came back.
    if (changed) save();
  }
  return true;
}

// Does not check functions_, so it works even while removeDevice would refuse.
bool SimDeviceManager::restoreDevice(std::string_view deviceId) {
  for (const Cdrom& cdrom : cdroms_) {
    if (present(cdrom) || cdrom.properties.instanceId != deviceId) continue;
    drives_->setAttached(cdrom.drive, true);
    save();
    return true;
  }
  return false;
}

bool SimDeviceManager::removed(std::string_view deviceId) const {
  return std::any_of(cdroms_.begin(), cdroms_.end(), [&](const Cdrom& cdrom) {
    return cdrom.properties.instanceId == deviceId && !present(cdrom);
  });
}

// Both counting and lookup upper-case the identifier, so "pci\x" and "PCI\X" share one count.
int SimDeviceManager::reenumerations(std::string_view instanceId) const {
  const auto it = reenumerations_.find(Upper(instanceId));
  return it == reenumerations_.end() ? 0 : it->second;
}

// The state file lists the removed devices, one identifier a line.
void SimDeviceManager::load() {
  if (!stateFile_) return;
  // A missing file yields no lines and leaves every drive as SimOpticalDrives had it. Each line
  // must equal an instance id exactly. Loading only removes drives; it never attaches one.
  std::ifstream in(*stateFile_);
  std::set<std::string> removed;
  for (std::string line; std::getline(in, line);) removed.insert(line);
  for (const Cdrom& cdrom : cdroms_) {
    if (removed.contains(cdrom.properties.instanceId)) drives_->setAttached(cdrom.drive, false);
  }
}

// Rewrites the whole file each time. With every drive present the file ends up empty, so the next
// load removes nothing.
void SimDeviceManager::save() const {
  if (!stateFile_) return;
  std::ofstream out(*stateFile_, std::ios::binary | std::ios::trunc);
  for (const Cdrom& cdrom : cdroms_) {
    if (!present(cdrom)) out << cdrom.properties.instanceId << "\n";
  }
}

}  // namespace zelkor::sim
