#pragma once
// The request channel of the controller maker's kernel driver.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zelkor::platform {

class KernelDriverChannel {
 public:
  virtual ~KernelDriverChannel() = default;
  // One device-control request; false when the driver refused it. `returned` is the number of
  // output bytes written.
  virtual bool request(std::uint32_t code, std::span<const std::uint8_t> in,
                       std::span<std::uint8_t> out, std::uint32_t& returned) = 0;
};

class KernelDriverAccess {
 public:
  virtual ~KernelDriverAccess() = default;
  // Whether the driver comes as a file the program installs (the Windows model). Where no
  // such driver exists nothing is installed: a stand-in file never lands on a real system.
  virtual bool needsInstalledFiles() const = 0;
  // True only where the driver file is modelled by its size alone (the simulated machine), so
  // the program's own stand-in block may be written; a real system takes only the real file (see
  // platform/file_install.h).
  virtual bool takesStandInFiles() const { return false; }
  // Opens the driver's device by name; null with `osError` set when it is not there.
  virtual std::unique_ptr<KernelDriverChannel> open(const std::string& deviceName,
                                                    int& osError) = 0;
};

}  // namespace zelkor::platform
