#pragma once
// The system store of a Linux machine: registry values kept in a small file under the user's
// XDG state folder, values of the run-once key also as XDG autostart entries (see
// run_once_entries.h), no service manager for the Windows driver services, and XDG folders for
// the system and temporary directories.
#include <filesystem>

#include "platform/linux/run_once_entries.h"
#include "platform/registry_tree.h"
#include "platform/system_store.h"

namespace zelkor::platform {

class LinuxSystemStore final : public SystemStore {
 public:
  // `stateDirectory` holds the registry file; `dataDirectory` stands for the system directory;
  // run-once values become entries in `autostart`.
  LinuxSystemStore(std::filesystem::path stateDirectory, std::filesystem::path dataDirectory,
                   AutostartPlace autostart);
  // The folders from XDG_STATE_HOME and XDG_DATA_HOME (or their defaults under HOME).
  static LinuxSystemStore FromEnvironment();

  bool keyExists(std::string_view key) const override { return registry_.keyExists(key); }
  bool createKey(std::string_view key) override;
  std::optional<RegistryValue> readValue(std::string_view key,
                                         std::string_view name) const override {
    return registry_.readValue(key, name);
  }
  bool writeValue(std::string_view key, std::string_view name, const RegistryValue& value) override;
  bool deleteValue(std::string_view key, std::string_view name) override;

  bool serviceManagerAvailable() const override { return false; }
  std::optional<ServiceEntry> findService(std::string_view) const override { return std::nullopt; }
  bool createService(const ServiceEntry&) override { return false; }
  bool startService(std::string_view) override { return false; }
  bool stopService(std::string_view) override { return false; }

  std::string systemDirectory() const override { return dataDirectory_.string(); }
  std::string tempDirectory() const override;
  std::filesystem::path hostPath(std::string_view systemPath) const override {
    return std::filesystem::path(systemPath);
  }

  std::filesystem::path registryFile() const { return stateDirectory_ / "registry"; }

 private:
  void load();
  bool save() const;

  std::filesystem::path stateDirectory_;
  std::filesystem::path dataDirectory_;
  AutostartPlace autostart_;
  RegistryTree registry_;
};

}  // namespace zelkor::platform
