#pragma once
// One update program per Windows machine: a named mutex, held for as long as its handle stays
// open (the system closes it when the holder ends in any way). It lives in the namespace
// "Global\" that every session of the machine shares; where that is refused (a process that may
// not create objects there), in the session's own "Local\", and on systems that know neither
// prefix (the 9x family, NT 4) under the plain name. A mutex of that name that exists already
// means another program holds the lock.
#include <string>
#include <string_view>

#include "platform/instance_lock.h"

namespace zelkor::platform {

inline constexpr std::string_view kUpdateMutexName = "zelkor-update";

class WindowsInstanceLock final : public InstanceLock {
 public:
  explicit WindowsInstanceLock(std::string name = std::string(kUpdateMutexName))
      : name_(std::move(name)) {}
  // `file` of the result names the mutex tried last ("Global\zelkor-update").
  InstanceLockResult take() override;

 private:
  std::string name_;
};

}  // namespace zelkor::platform
