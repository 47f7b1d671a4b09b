#include "platform/windows/windows_instance_lock.h"

#include <windows.h>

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

// Every user's program must be able to open the mutex that another user's program made, or
// "access denied" would hide a running program: the mutex carries no access list (a null
// DACL). Systems without security (the 9x family) take no descriptor at all.
class OpenToEveryone {
 public:
  OpenToEveryone() {
    if (InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor_, TRUE, nullptr, FALSE)) {
      attributes_.nLength = sizeof(attributes_);
      attributes_.lpSecurityDescriptor = &descriptor_;
      attributes_.bInheritHandle = FALSE;
      valid_ = true;
    }
  }
  SECURITY_ATTRIBUTES* get() { return valid_ ? &attributes_ : nullptr; }

 private:
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool valid_ = false;
};

}  // namespace

InstanceLockResult WindowsInstanceLock::take() {
  InstanceLockResult result;
  OpenToEveryone security;
  for (const char* prefix : {"Global\\", "Local\\", ""}) {
    const std::string name = prefix + name_;
    result.file = name;
    HANDLE mutex = CreateMutexA(security.get(), FALSE, name.c_str());
    const DWORD error = GetLastError();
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
