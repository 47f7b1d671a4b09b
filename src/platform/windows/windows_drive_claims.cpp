/*
 * Claims a drive by turning its root into a device path, opening that path for reading and
 * writing, and switching off media change notification through the new handle. WindowsDriveClaim
 * then owns the handle: when it is destroyed it switches the notification back on, only if it was
 * switched off, and closes the handle.
 */
#include "platform/windows/windows_drive_claims.h"

#include <windows.h>
#include <winioctl.h>

#include "platform/optical_drives.h"

namespace zelkor::platform {

namespace {

// The same request switches notification off with TRUE and on with FALSE; the result is whether
// the system accepted it.
bool SetNotification(HANDLE device, bool off) {
  PREVENT_MEDIA_REMOVAL request{};
  request.PreventMediaRemoval = off ? TRUE : FALSE;
  DWORD returned = 0;
  return DeviceIoControl(device, IOCTL_STORAGE_MCN_CONTROL, &request, sizeof(request), nullptr, 0,
                         &returned, nullptr) != 0;
}

class WindowsDriveClaim final : public DriveClaim {
 public:
  WindowsDriveClaim(HANDLE device, bool notificationOff)
      : device_(device), notificationOff_(notificationOff) {}
  ~WindowsDriveClaim() override {
    // Closing the handle would switch it on again as well; said plainly all the same.
    if (notificationOff_) SetNotification(device_, false);
    CloseHandle(device_);
  }
  WindowsDriveClaim(const WindowsDriveClaim&) = delete;
  WindowsDriveClaim& operator=(const WindowsDriveClaim&) = delete;

 private:
  HANDLE device_;
  bool notificationOff_;
};

}  // namespace

// Only "X:" and "X:\" with an ASCII letter pass, keeping the letter's case ("e:\" gives "\\.\e:");
// "D:\x" or "1:" gives empty.
std::string DriveDevicePath(const std::string& root) {
  const bool letter = root.size() >= 2 &&
                      ((root[0] >= 'A' && root[0] <= 'Z') || (root[0] >= 'a' && root[0] <= 'z')) &&
                      root[1] == ':';
  if (!letter || root.size() > 3 || (root.size() == 3 && root[2] != '\\')) return {};
  return std::string("\\\\.\\") + root[0] + ':';
}

ClaimResult WindowsDriveClaims::claim(const std::string& root) {
  ClaimResult result;
  const std::string device = DriveDevicePath(root);
  if (device.empty()) {
    // A root that names no drive letter is reported as file not found, without touching the
    // system.
    result.osError = kErrorFileNotFound;
    return result;
  }
  const HANDLE handle =
      CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Only a sharing violation becomes kErrorDriveBusy; any other failure is passed on as the
    // system's own error number.
    result.osError = error == ERROR_SHARING_VIOLATION ? kErrorDriveBusy : int(error);
    return result;
  }
  // A drive whose notification cannot be switched off is still claimed, with a note, and its claim
  // then does not switch the notification on again.
  const bool notificationOff = SetNotification(handle, true);
  if (!notificationOff) {
    result.note = "its media change notification cannot be switched off (system error " +
                  std::to_string(GetLastError()) + ")";
  }
  result.claim = std::make_unique<WindowsDriveClaim>(handle, notificationOff);
  return result;
}

}  // namespace zelkor::platform
