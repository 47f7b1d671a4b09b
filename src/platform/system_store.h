#pragma once
// The system's persistent store: registry values under the local-machine hive, the service
// manager's entries, and the system and temporary directories.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zelkor::platform {

using RegistryValue = std::variant<std::uint32_t, std::string>;

// The registry key whose values the system runs once at the next logon.
inline constexpr std::string_view kRunOnceKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

enum class ServiceStartType : std::uint8_t {
  Boot = 0,
  System = 1,
  Automatic = 2,
  OnDemand = 3,
  Disabled = 4
};
enum class ServiceState : std::uint8_t { Stopped, Running };

struct ServiceEntry {
  std::string name;
  std::string displayName;
  std::string binaryPath;
  ServiceStartType startType = ServiceStartType::OnDemand;
  std::uint32_t errorControl = 0;
  ServiceState state = ServiceState::Stopped;
  bool operator==(const ServiceEntry&) const = default;
};

class SystemStore {
 public:
  virtual ~SystemStore() = default;

  // Registry under HKEY_LOCAL_MACHINE. Key paths are backslash-separated, compared without
  // regard to letter case and to a leading backslash.
  virtual bool keyExists(std::string_view key) const = 0;
  virtual bool createKey(std::string_view key) = 0;
  virtual std::optional<RegistryValue> readValue(std::string_view key,
                                                 std::string_view name) const = 0;
  virtual bool writeValue(std::string_view key, std::string_view name,
                          const RegistryValue& value) = 0;
  virtual bool deleteValue(std::string_view key, std::string_view name) = 0;

  // Service manager. `serviceManagerAvailable` is false where the manager cannot be opened.
  virtual bool serviceManagerAvailable() const = 0;
  virtual std::optional<ServiceEntry> findService(std::string_view name) const = 0;
  virtual bool createService(const ServiceEntry& entry) = 0;  // false when it exists already
  virtual bool startService(std::string_view name) = 0;
  virtual bool stopService(std::string_view name) = 0;

  // Directories as the system names them, and the host folders they stand for.
  virtual std::string systemDirectory() const = 0;
  virtual std::string tempDirectory() const = 0;
  virtual std::filesystem::path hostPath(std::string_view systemPath) const = 0;
};

}  // namespace zelkor::platform
