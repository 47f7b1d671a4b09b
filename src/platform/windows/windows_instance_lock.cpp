#include "platform/windows/windows_instance_lock.h"

#include <windows.h>

#include <string>

namespace zelkor::platform {

namespace {

class HeldMutex final : public HeldInstanceLock {
 public:
  explicit HeldMutex(HANDLE mutex) : mutex_(mutex) {}
  ~HeldMutex() override { CloseHandle(mutex_); }
  HeldMutex(const HeldMutex&) = delete;
  HeldMutex& operator=(const HeldMutex&) = delete;

 private:
  HANDLE mutex_;
};

// Whether a mutex of `name` exists that this process may not open: another user's program
// holds it, with the system's default access list, which keeps other users from changing or
// taking it. Creating a global name can also be refused for want of the privilege to create
// global objects; then no such mutex exists.
bool ExistsForAnotherUser(const std::string& name) {
  const HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  if (opened != nullptr) {
    CloseHandle(opened);
    return true;
  }
  return GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace

InstanceLockResult WindowsInstanceLock::take() {
  InstanceLockResult result;
  for (const char* prefix : {"Global\\", "Local\\", ""}) {
    const std::string name = prefix + name_;
    result.file = name;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    const DWORD error = GetLastError();
    if (mutex == nullptr && error == ERROR_ACCESS_DENIED && ExistsForAnotherUser(name)) {
      result.state = InstanceLockState::Busy;
      result.problem.clear();
      return result;
    }
    if (mutex == nullptr) {
      result.problem =
          "cannot create the mutex " + name + " (system error " + std::to_string(error) + ")";
      continue;
    }
    if (error == ERROR_ALREADY_EXISTS) {
      CloseHandle(mutex);
      result.state = InstanceLockState::Busy;
      result.problem.clear();
      return result;
    }
    result.state = InstanceLockState::Held;
    result.lock = std::make_unique<HeldMutex>(mutex);
    result.problem.clear();
    return result;
  }
  return result;
}

}  // namespace zelkor::platform
