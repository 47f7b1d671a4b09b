/*
 * Keeps the registry tree in memory: it is loaded from the registry file at construction and saved
 * whole after every change. A write or delete that succeeds in memory but fails to save reports
 * failure. Changes under the run-once key are mirrored as autostart entries, so for that key the
 * result also depends on writing or removing the entry.
 */
#include "platform/linux/linux_system_store.h"

#include <cstdlib>
#include <system_error>

#include "platform/registry_file.h"

namespace zelkor::platform {

namespace {

std::filesystem::path XdgFolder(const char* variable, const char* fallbackUnderHome) {
  // An XDG variable counts only when it holds an absolute path; otherwise the fallback lies under
  // HOME, or under /tmp when HOME is unset or empty.
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / fallbackUnderHome;
}

}  // namespace

LinuxSystemStore::LinuxSystemStore(std::filesystem::path stateDirectory,
                                   std::filesystem::path dataDirectory, AutostartPlace autostart)
    : stateDirectory_(std::move(stateDirectory)),
      dataDirectory_(std::move(dataDirectory)),
      autostart_(std::move(autostart)) {
  load();
}

LinuxSystemStore LinuxSystemStore::FromEnvironment() {
  return LinuxSystemStore(XdgFolder("XDG_STATE_HOME", ".local/state") / "zelkor",
                          XdgFolder("XDG_DATA_HOME", ".local/share") / "zelkor" / "system",
                          DesktopAutostartPlace());
}

std::string LinuxSystemStore::tempDirectory() const {
  std::error_code error;
  const auto temp = std::filesystem::temp_directory_path(error);
  // When the system's temporary folder cannot be determined, /tmp is used.
  return error ? std::string("/tmp") : temp.string();
}

void LinuxSystemStore::load() {
  LoadRegistryFile(registryFile(), registry_);
}

bool LinuxSystemStore::save() const {
  return SaveRegistryFile(registry_, registryFile());
}

bool LinuxSystemStore::createKey(std::string_view key) {
  registry_.createKey(key);
  return save();
}

bool LinuxSystemStore::writeValue(std::string_view key, std::string_view name,
                                  const RegistryValue& value) {
  if (!registry_.writeValue(key, name, value) || !save()) return false;
  // Linux runs nothing from the registry at logon: a run-once value is also an autostart entry.
  const auto* command = std::get_if<std::string>(&value);
  // Keys are compared after folding, so any spelling of the run-once key matches; only string
  // values become autostart entries.
  if (command != nullptr && RegistryTree::Fold(key) == RegistryTree::Fold(kRunOnceKey)) {
    return WriteRunOnceEntry(autostart_, name, *command);
  }
  return true;
}

bool LinuxSystemStore::deleteValue(std::string_view key, std::string_view name) {
  if (!registry_.deleteValue(key, name) || !save()) return false;
  // Deleting a run-once value removes its entry whatever type the value had.
  if (RegistryTree::Fold(key) == RegistryTree::Fold(kRunOnceKey)) {
    return RemoveRunOnceEntry(autostart_, name);
  }
  return true;
}

}  // namespace zelkor::platform
