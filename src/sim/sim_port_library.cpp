#include "sim/sim_port_library.h"

#include <filesystem>
#include <system_error>

namespace zelkor::sim {

class SimPortLibrary::Loaded final : public platform::LoadedPortLibrary {
 public:
  explicit Loaded(SimPortLibrary& owner) : owner_(&owner) { ++owner_->loaded_; }
  ~Loaded() override { --owner_->loaded_; }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;

  bool hasExport(std::string_view name) const override {
    return name != owner_->config_->libraryLacks;
  }
  std::int32_t lastState(std::span<char> text) override {
    std::int32_t state = owner_->config_->libraryState;
    // Without access to the ports the library cannot reach the hardware.
    if (state == 0 && !owner_->ports_->ready()) state = 1;
    if (!text.empty()) text[0] = '\0';
    return state;
  }
  platform::PortIo& ports() override { return *owner_->ports_; }

 private:
  SimPortLibrary* owner_;
};

std::unique_ptr<platform::LoadedPortLibrary> SimPortLibrary::load(std::string_view name) {
  // The search looks in the system directory, where the program installs the library.
  std::string path = store_->systemDirectory();
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(store_->hostPath(path), error)) return nullptr;
  ++loads_;
  return std::make_unique<Loaded>(*this);
}

}  // namespace zelkor::sim
