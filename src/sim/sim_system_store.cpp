#include "sim/sim_system_store.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/registry_file.h"

namespace zelkor::sim {

namespace {

std::filesystem::path MakePrivateSandbox() {
#ifdef _WIN32
  // A new folder of a random name: creating it fails when the name is taken.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("zelkor-sim-" + std::to_string(random()));
    if (std::filesystem::create_directory(folder)) return folder;
  }
  throw std::runtime_error("cannot create a sandbox folder");
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "zelkor-sim-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    throw std::system_error(errno, std::generic_category(), "cannot create a sandbox folder");
  }
  return pattern;
#endif
}

}  // namespace

SimSystemStore::SimSystemStore(const StoreConfig& config)
    : serviceManager_(config.serviceManager),
      systemDirectory_(config.systemDirectory),
      tempDirectory_(config.tempDirectory) {
  for (const RegistryEntry& entry : config.registry) {
    registry_.createKey(entry.key);
    registry_.writeValue(entry.key, entry.name, entry.value);
  }
  for (const platform::ServiceEntry& service : config.services) {
    services_.emplace(platform::RegistryTree::Fold(service.name), service);
  }
  if (config.sandbox) {
    sandbox_ = *config.sandbox;
    std::filesystem::create_directories(sandbox_);
    // A machine with a sandbox of its own keeps its registry there between runs, as a real
    // machine keeps its hive: what one run wrote (a run-once entry) the next one sees.
    persistent_ = true;
    platform::LoadRegistryFile(registryFile(), registry_);
  } else {
    sandbox_ = MakePrivateSandbox();
    ownsSandbox_ = true;
  }
  // A Windows system directory always has its drivers folder.
  std::error_code ignored;
  std::filesystem::create_directories(hostPath(systemDirectory_) / "drivers", ignored);
  for (const StoreFile& file : config.files) {
    // A sandbox of its own keeps what earlier runs wrote, as a real disk does.
    const std::filesystem::path host = hostPath(file.path);
    if (std::filesystem::exists(host, ignored)) continue;
    std::filesystem::create_directories(host.parent_path(), ignored);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    const std::string zeros(file.size, '\0');
    out.write(zeros.data(), std::streamsize(zeros.size()));
  }
}

SimSystemStore::~SimSystemStore() {
  if (ownsSandbox_) {
    std::error_code ignored;
    std::filesystem::remove_all(sandbox_, ignored);
  }
}

bool SimSystemStore::createKey(std::string_view key) {
  registry_.createKey(key);
  return save();
}

bool SimSystemStore::writeValue(std::string_view key, std::string_view name,
                                const platform::RegistryValue& value) {
  return registry_.writeValue(key, name, value) && save();
}

bool SimSystemStore::deleteValue(std::string_view key, std::string_view name) {
  return registry_.deleteValue(key, name) && save();
}

bool SimSystemStore::save() const {
  return !persistent_ || platform::SaveRegistryFile(registry_, registryFile());
}

std::optional<platform::ServiceEntry> SimSystemStore::findService(std::string_view name) const {
  const auto it = services_.find(platform::RegistryTree::Fold(name));
  if (it == services_.end()) return std::nullopt;
  return it->second;
}

bool SimSystemStore::createService(const platform::ServiceEntry& entry) {
  if (!serviceManager_) return false;
  return services_.emplace(platform::RegistryTree::Fold(entry.name), entry).second;
}

bool SimSystemStore::startService(std::string_view name) {
  const auto it = services_.find(platform::RegistryTree::Fold(name));
  if (!serviceManager_ || it == services_.end()) return false;
  it->second.state = platform::ServiceState::Running;
  return true;
}

bool SimSystemStore::stopService(std::string_view name) {
  const auto it = services_.find(platform::RegistryTree::Fold(name));
  if (!serviceManager_ || it == services_.end()) return false;
  it->second.state = platform::ServiceState::Stopped;
  return true;
}

std::filesystem::path SimSystemStore::hostPath(std::string_view systemPath) const {
  std::filesystem::path result = sandbox_;
  std::string part;
  auto flush = [&] {
    // A drive letter "C:" becomes the folder "C"; "." and ".." are not allowed to leave the box.
    if (part.size() == 2 && part[1] == ':') part.pop_back();
    if (!part.empty() && part != "." && part != "..") result /= part;
    part.clear();
  };
  for (char c : systemPath) {
    if (c == '\\' || c == '/') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return result;
}

}  // namespace zelkor::sim
