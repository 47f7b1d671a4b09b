#pragma once
// The port library of a Linux machine: the kernel's own port access (see LinuxPortIo). There
// are no files to install and no driver service; the library "loads" when the process was
// granted access to the ports, with every entry present and a state of 0.
#include "platform/linux/linux_port_io.h"
#include "platform/port_library.h"

namespace zelkor::platform {

class LinuxPortLibrary final : public PortLibrary {
 public:
  explicit LinuxPortLibrary(LinuxPortIo& ports) : ports_(&ports) {}

  bool needsInstalledFiles() const override { return false; }
  std::unique_ptr<LoadedPortLibrary> load(std::string_view) override {
    if (!ports_->ready()) return nullptr;
    return std::make_unique<Loaded>(*ports_);
  }

 private:
  class Loaded final : public LoadedPortLibrary {
   public:
    explicit Loaded(LinuxPortIo& ports) : ports_(&ports) {}
    bool hasExport(std::string_view) const override { return true; }
    std::int32_t lastState(std::span<char>) override { return ports_->ready() ? 0 : 1; }
    PortIo& ports() override { return *ports_; }

   private:
    LinuxPortIo* ports_;
  };

  LinuxPortIo* ports_;
};

}  // namespace zelkor::platform
