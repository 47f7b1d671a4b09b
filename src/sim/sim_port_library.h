#pragma once
// The simulated machine's port library, on the Windows model: it loads when a file of the
// requested name lies in the machine's system directory (in the sandbox), whatever its content;
// its exports and its state come from the machine file, and its port entries reach the
// machine's port space. A port space that refuses access makes the state query report an error.
#include "platform/port_library.h"
#include "platform/system_store.h"
#include "sim/ide/sim_port_space.h"
#include "sim/machine_config.h"

namespace zelkor::sim {

class SimPortLibrary final : public platform::PortLibrary {
 public:
  SimPortLibrary(const PortsConfig& config, const platform::SystemStore& store, SimPortSpace& ports)
      : config_(&config), store_(&store), ports_(&ports) {}

  bool needsInstalledFiles() const override { return true; }
  // The machine looks only at the files' sizes: the stand-in blocks do.
  bool takesStandInFiles() const override { return true; }
  std::unique_ptr<platform::LoadedPortLibrary> load(std::string_view name) override;

  // How many times the library was loaded and is loaded now.
  int loads() const { return loads_; }
  int loaded() const { return loaded_; }

 private:
  class Loaded;

  const PortsConfig* config_;
  const platform::SystemStore* store_;
  SimPortSpace* ports_;
  int loads_ = 0;
  int loaded_ = 0;
};

}  // namespace zelkor::sim
