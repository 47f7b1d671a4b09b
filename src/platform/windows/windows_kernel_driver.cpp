#include "platform/windows/windows_kernel_driver.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace zelkor::platform {

namespace {

class DriverChannel final : public KernelDriverChannel {
 public:
  explicit DriverChannel(HANDLE handle) : handle_(handle) {}
  ~DriverChannel() override { ::CloseHandle(handle_); }
  DriverChannel(const DriverChannel&) = delete;
  DriverChannel& operator=(const DriverChannel&) = delete;

  bool request(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
               std::uint32_t& returned) override {
    DWORD moved = 0;
    // The system does not write the input; its declaration just lacks the const.
    void* input = in.empty() ? nullptr : const_cast<std::uint8_t*>(in.data());
    const BOOL ok = ::DeviceIoControl(handle_, code, input, static_cast<DWORD>(in.size()),
                                      out.empty() ? nullptr : out.data(),
                                      static_cast<DWORD>(out.size()), &moved, nullptr);
    returned = moved;
    return ok != FALSE;
  }

 private:
  HANDLE handle_;
};

bool EndsWithVxd(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return tail == ".vxd";
}

}  // namespace

std::unique_ptr<KernelDriverChannel> WindowsKernelDriver::open(const std::string& deviceName,
                                                               int& osError) {
  // A virtual device driver of the 9x family is loaded by the open itself, which asks for no
  // access and no disposition; the NT driver's device is opened for reading and writing, for
  // this process alone.
  const HANDLE handle = EndsWithVxd(deviceName)
                            ? ::CreateFileA(deviceName.c_str(), 0, 0, nullptr, 0, 0, nullptr)
                            : ::CreateFileA(deviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    osError = static_cast<int>(::GetLastError());
    return nullptr;
  }
  return std::make_unique<DriverChannel>(handle);
}

}  // namespace zelkor::platform
