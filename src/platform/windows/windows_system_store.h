#pragma once
// The system store of a Windows machine: the registry under HKEY_LOCAL_MACHINE (in the view the
// running program has of it: a 32-bit program on 64-bit Windows sees SOFTWARE under
// WOW6432Node, where the system also runs the run-once values from), the service control
// manager for kernel-driver services, and the system's own directories.
//
// A run-once value needs nothing more here: the system deletes it before it runs its command,
// so the run it starts finds it gone and never starts again from it.
#include "platform/system_store.h"

namespace zelkor::platform {

class WindowsSystemStore final : public SystemStore {
 public:
  bool keyExists(std::string_view key) const override;
  bool createKey(std::string_view key) override;
  // REG_DWORD values as numbers, REG_SZ and REG_EXPAND_SZ as text (unexpanded); no value for
  // other kinds.
  std::optional<RegistryValue> readValue(std::string_view key,
                                         std::string_view name) const override;
  bool writeValue(std::string_view key, std::string_view name, const RegistryValue& value) override;
  // True when the value is gone afterwards (also when there was none).
  bool deleteValue(std::string_view key, std::string_view name) override;

  bool serviceManagerAvailable() const override;
  std::optional<ServiceEntry> findService(std::string_view name) const override;
  bool createService(const ServiceEntry& entry) override;
  bool startService(std::string_view name) override;
  bool stopService(std::string_view name) override;

  // GetSystemDirectoryA, without a trailing backslash.
  std::string systemDirectory() const override;
  // GetTempPathA, with its trailing backslash.
  std::string tempDirectory() const override;
  // System paths are host paths here.
  std::filesystem::path hostPath(std::string_view systemPath) const override {
    return std::filesystem::path(systemPath);
  }
};

}  // namespace zelkor::platform
