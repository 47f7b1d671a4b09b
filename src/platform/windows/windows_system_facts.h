#pragma once
// System facts of a Windows machine: the platform identifier from the version record, WOW64 and
// the Administrators membership through functions looked up at run time (older systems lack
// them), and the forced restart through ExitWindowsEx after the shutdown privilege is enabled.
#include <functional>

#include "platform/system_facts.h"

namespace zelkor::platform {

// EWX_REBOOT | EWX_FORCE: restart without asking the running programs.
inline constexpr unsigned kForcedRestartFlags = 6;
inline constexpr unsigned long kForcedRestartReason = 0;

// The call that restarts the machine: ExitWindowsEx's flags and reason in, its success out.
// Tests put their own in its place, so that checking the request never restarts anything.
using RestartCall = std::function<bool(unsigned flags, unsigned long reason)>;

// The system's own ExitWindowsEx.
bool ExitWindowsRestart(unsigned flags, unsigned long reason);

class WindowsSystemFacts final : public SystemFacts {
 public:
  explicit WindowsSystemFacts(RestartCall restart = ExitWindowsRestart);

  OsFamily family() const override { return family_; }
  std::optional<bool> queryWow64() const override;
  AdministratorsMembership administratorsMembership() const override;
  // OpenProcessToken, LookupPrivilegeValueA and AdjustTokenPrivileges for SeShutdownPrivilege.
  PrivilegeStep enableShutdownPrivilege() override;

 protected:
  bool performRestart() override;

 private:
  RestartCall restart_;
  OsFamily family_;
};

}  // namespace zelkor::platform
