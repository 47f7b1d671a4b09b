#pragma once
// Everything a machine file says about the simulated machine, as plain data.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/power_source.h"
#include "platform/system_facts.h"
#include "platform/system_store.h"
#include "sim/drive/drive_config.h"

namespace zelkor::sim {

struct ClockConfig {
  double scale = 1.0;              // machine time runs this many times faster than real time
  bool performanceCounter = true;  // the machine has a high-resolution counter
  bool operator==(const ClockConfig&) const = default;
};

struct OsConfig {
  platform::OsFamily family = platform::OsFamily::WinNT;
  bool wow64 = false;      // a 32-bit program on 64-bit Windows
  bool wow64Query = true;  // the system offers the WOW64 query at all
  bool operator==(const OsConfig&) const = default;
};

struct UserConfig {
  bool administrator = true;
  bool membershipFunctions = true;  // the membership test exists on this system
  bool membershipQuery = true;      // the membership query succeeds
  bool tokenAccess = true;          // the process token can be opened for adjustment
  bool shutdownPrivilege = true;    // the user may hold the shutdown privilege
  bool operator==(const UserConfig&) const = default;
};

struct RestartConfig {
  bool accept = true;  // the restart service accepts a request
  bool operator==(const RestartConfig&) const = default;
};

// The login manager's inhibitor locks.
struct InhibitorConfig {
  bool available = true;  // false: no login manager takes a lock; the program goes on without
  bool operator==(const InhibitorConfig&) const = default;
};

struct PowerConfig {
  bool queryWorks = true;
  platform::PowerStatus status{platform::PowerStatus::kAcOnline, platform::PowerStatus::kNoBattery,
                               255};
  bool operator==(const PowerConfig&) const = default;
};

struct RegistryEntry {
  std::string key;
  std::string name;
  platform::RegistryValue value;
  bool operator==(const RegistryEntry&) const = default;
};

// A file the machine's disk holds from the start, of `size` zero bytes.
struct StoreFile {
  std::string path;  // as the machine names it: 'C:\WINDOWS\system32\ntport.dll'
  std::uint32_t size = 0;
  bool operator==(const StoreFile&) const = default;
};

struct StoreConfig {
  std::string systemDirectory = "C:\\WINDOWS\\system32";
  std::string tempDirectory = "C:\\WINDOWS\\TEMP";
  // Host folder standing for the machine's disk; none means a private folder removed at exit.
  std::optional<std::filesystem::path> sandbox;
  bool serviceManager = true;
  std::vector<RegistryEntry> registry;
  std::vector<platform::ServiceEntry> services;
  std::vector<StoreFile> files;
  bool operator==(const StoreConfig&) const = default;
};

// What the system's device tree says a controller is: an IDE controller or an adapter the system
// drives as a SCSI adapter.
enum class ControllerClass : std::uint8_t { Ide, Scsi };

// An I/O port range a device holds, both ends included.
struct IoPortSpan {
  std::uint16_t start = 0;
  std::uint16_t end = 0;
  bool operator==(const IoPortSpan&) const = default;
};

// An IDE controller beyond the two legacy channels: its 8-port command block and the port of its
// device-control / alternate-status register, and how the device tree shows it.
struct IdeControllerConfig {
  std::uint16_t base = 0;
  std::uint16_t control = 0;
  ControllerClass deviceClass = ControllerClass::Ide;
  std::string instanceId;           // the reader fills in a made-up one when the file gives none
  std::string description;          // likewise
  bool lowerCaseDriverKey = false;  // its driver key is written in lower case
  // Ports it holds besides the command block and the control port (a bus-master block, say).
  std::vector<IoPortSpan> extraIo;
  bool operator==(const IdeControllerConfig&) const = default;
};

// The instance identifier of the machine's built-in IDE controller, the one of the two legacy
// channels.
inline constexpr std::string_view kBuiltInIdeInstanceId =
    "PCI\\VEN_8086&DEV_7010&SUBSYS_00000000&REV_00\\3&13C0B0C5&0&09";

struct PortsConfig {
  bool ready = true;           // the machine grants port access to the program
  bool legacyChannels = true;  // the channels at 0x1F0/0x3F6 and 0x170/0x376 exist
  std::vector<IdeControllerConfig> controllers;
  // The port library found in the system directory: its state query's answer (0 = it reaches
  // the ports) and an export it lacks ("" = none).
  std::int32_t libraryState = 0;
  std::string libraryLacks;
  bool operator==(const PortsConfig&) const = default;
};

// A CD/DVD drive as the device tree shows it, one per [[drive]] in the same order.
struct CdromDeviceConfig {
  std::string deviceId;       // the reader fills in a made-up one when the file gives none
  bool removalFails = false;  // fault: the system refuses to remove it
  bool heldByOther = false;   // another program holds it exclusively: a claim is refused
  int mediaPolling = -1;      // the system's media-change polling interval in ms (-1: default)
  bool operator==(const CdromDeviceConfig&) const = default;
};

// The system's device installation functions and what they show.
struct DeviceManagerConfig {
  bool functions = true;          // false: the device functions are missing
  bool resourceFunctions = true;  // false: the resource-descriptor functions are missing
  std::vector<CdromDeviceConfig> cdroms;
  bool operator==(const DeviceManagerConfig&) const = default;
};

// The PCI configuration space: the host bridge at bus 0, device 0, function 0, and the
// chipset's IDE function with its two timing registers. Identifiers are device << 16 | vendor.
struct PciConfig {
  std::uint32_t hostBridgeId = 0x12378086;
  std::uint32_t ideFunction = 0x80003900;  // configuration address of its register 0
  std::uint32_t ideId = 0x70108086;
  std::uint32_t ideTiming40 = 0;
  std::uint32_t ideTiming44 = 0;
  bool operator==(const PciConfig&) const = default;
};

enum class KernelDriverOpen : std::uint8_t { Ok, AccessDenied, NotFound };

// The controller maker's kernel driver, once the program has installed it.
struct KernelDriverConfig {
  KernelDriverOpen open = KernelDriverOpen::Ok;
  bool operator==(const KernelDriverConfig&) const = default;
};

struct MachineConfig {
  std::string name;
  ClockConfig clock;
  // Each drive keeps its flash in a file beside the machine file (DriveConfig::flashFile).
  bool keepFlash = false;
  OsConfig os;
  UserConfig user;
  RestartConfig restart;
  InhibitorConfig inhibitor;
  PowerConfig power;
  StoreConfig store;
  LogicalDrivesConfig logicalDrives;
  std::vector<DriveConfig> drives;
  std::optional<AspiConfig> aspi;  // none: the machine has no ASPI layer
  PortsConfig ports;
  DeviceManagerConfig devices;
  KernelDriverConfig kernelDriver;
  PciConfig pci;
  bool operator==(const MachineConfig&) const = default;
};

}  // namespace zelkor::sim
