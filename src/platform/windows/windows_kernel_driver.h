#pragma once
// The controller maker's kernel driver on a Windows machine: its device (\\.\MtkSys on the NT
// family, the dynamically loaded \\.\mtkvxd.vxd on the 9x family) opened with CreateFileA and
// sent requests with DeviceIoControl. Its file and service are installed by the engine through
// the system store, and only from a build that carries the real driver
// (platform/file_install.h). Opening the NT driver needs an administrator.
#include "platform/kernel_driver.h"

namespace zelkor::platform {

class WindowsKernelDriver final : public KernelDriverAccess {
 public:
  bool needsInstalledFiles() const override { return true; }
  std::unique_ptr<KernelDriverChannel> open(const std::string& deviceName, int& osError) override;
};

}  // namespace zelkor::platform
