#pragma once
// The system's device tree, as its device installation and configuration functions show it:
// the present devices with their properties, the I/O resources allocated to a device node, the
// devices of the CD-ROM interface, the removal of one device and the re-enumeration of one
// device node (which makes the system detect again what sits behind it).
//
// The functions may be missing from a system: `available` covers all but the resource-descriptor
// functions, which `resourcesAvailable` covers. When the former is false the other operations
// fail (nullopt or false).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor::platform {

// One present device; a property the system cannot give stays empty.
struct DeviceProperties {
  std::string instanceId;      // names the device node: "PCI\VEN_8086&DEV_7010\3&1&09"
  std::string description;     // the driver's description of the device
  std::string enumerator;      // the bus that found it: "PCI", "IDE"
  std::string physicalObject;  // "\Device\NTPNP_PCI0003"
  std::string driverKey;       // "<class GUID>\NNNN", naming the device's setup class
  std::string location;        // "PCI bus 0, device 1, function 1"
  std::string hardwareIds;
  std::string compatibleIds;
  std::string friendlyName;
  std::optional<std::uint32_t> uiNumber;
  std::optional<std::uint32_t> busAddress;
  bool operator==(const DeviceProperties&) const = default;
};

// One allocated I/O port range, both ends included.
struct IoResource {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const IoResource&) const = default;
};

class DeviceManager {
 public:
  virtual ~DeviceManager() = default;

  // The device functions other than the resource-descriptor ones are present.
  virtual bool available() const = 0;
  // The resource-descriptor functions (allocated configurations and their descriptors) are
  // present.
  virtual bool resourcesAvailable() const = 0;

  // Every present device of every class; nullopt when the system cannot list them.
  virtual std::optional<std::vector<DeviceProperties>> presentDevices() const = 0;
  // The I/O ranges allocated to the device node of `instanceId`, in the order the system keeps
  // them (empty when it has none); nullopt when the node cannot be located or the resource
  // functions are missing.
  virtual std::optional<std::vector<IoResource>> allocatedIo(std::string_view instanceId) const = 0;
  // The device identifiers of the devices of the CD-ROM interface; nullopt when the system cannot
  // list them.
  virtual std::optional<std::vector<std::string>> cdromDevices() const = 0;
  // Removes the device `deviceId` from the system; true when it was removed.
  virtual bool removeDevice(std::string_view deviceId) = 0;
  // Re-enumerates the device node of `instanceId`; true when the node was located and
  // re-enumerated.
  virtual bool reenumerate(std::string_view instanceId) = 0;
};

}  // namespace zelkor::platform
