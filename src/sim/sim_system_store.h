#pragma once
// The simulated machine's registry, service manager and directories. Files the program writes
// into the machine's directories land in a sandbox folder on the host.
#include <filesystem>
#include <map>

#include "platform/registry_tree.h"
#include "platform/system_store.h"
#include "sim/machine_config.h"

namespace zelkor::sim {

class SimSystemStore final : public platform::SystemStore {
 public:
  explicit SimSystemStore(const StoreConfig& config);
  ~SimSystemStore() override;
  SimSystemStore(const SimSystemStore&) = delete;
  SimSystemStore& operator=(const SimSystemStore&) = delete;

  bool keyExists(std::string_view key) const override { return registry_.keyExists(key); }
  bool createKey(std::string_view key) override;
  std::optional<platform::RegistryValue> readValue(std::string_view key,
                                                   std::string_view name) const override {
    return registry_.readValue(key, name);
  }
  bool writeValue(std::string_view key, std::string_view name,
                  const platform::RegistryValue& value) override;
  bool deleteValue(std::string_view key, std::string_view name) override;

  bool serviceManagerAvailable() const override { return serviceManager_; }
  std::optional<platform::ServiceEntry> findService(std::string_view name) const override;
  bool createService(const platform::ServiceEntry& entry) override;
  bool startService(std::string_view name) override;
  bool stopService(std::string_view name) override;

  std::string systemDirectory() const override { return systemDirectory_; }
  std::string tempDirectory() const override { return tempDirectory_; }
  // "C:\WINDOWS\system32\x.dll" -> <sandbox>/C/WINDOWS/system32/x.dll
  std::filesystem::path hostPath(std::string_view systemPath) const override;

  const std::filesystem::path& sandbox() const { return sandbox_; }
  // Where a machine with a sandbox of its own keeps its registry between runs.
  std::filesystem::path registryFile() const { return sandbox_ / "registry"; }

 private:
  bool save() const;

  platform::RegistryTree registry_;
  std::map<std::string, platform::ServiceEntry> services_;  // by folded name
  bool serviceManager_;
  std::string systemDirectory_;
  std::string tempDirectory_;
  std::filesystem::path sandbox_;
  bool ownsSandbox_ = false;
  bool persistent_ = false;
};

}  // namespace zelkor::sim
