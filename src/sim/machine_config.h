#pragma once
// Everything a machine file says about the simulated machine, as plain data.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

// An IDE controller beyond the two legacy channels: its 8-port command block and the port of its
// device-control / alternate-status register.
struct IdeControllerConfig {
  std::uint16_t base = 0;
  std::uint16_t control = 0;
  bool operator==(const IdeControllerConfig&) const = default;
};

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

struct MachineConfig {
  std::string name;
  ClockConfig clock;
  OsConfig os;
  UserConfig user;
  RestartConfig restart;
  PowerConfig power;
  StoreConfig store;
  LogicalDrivesConfig logicalDrives;
  std::vector<DriveConfig> drives;
  std::optional<AspiConfig> aspi;  // none: the machine has no ASPI layer
  PortsConfig ports;
  bool operator==(const MachineConfig&) const = default;
};

}  // namespace zelkor::sim
