#pragma once
// System facts of a Linux machine: of the NT family's kind (one kernel, real privileges), never
// a 32-bit program on a 64-bit system, administrator = effective user root; the restart goes to
// the system's login manager, which decides whether to grant it.
#include "platform/system_facts.h"

namespace zelkor::platform {

class LinuxSystemFacts final : public SystemFacts {
 public:
  OsFamily family() const override { return OsFamily::WinNT; }
  std::optional<bool> queryWow64() const override { return false; }
  AdministratorsMembership administratorsMembership() const override;
  // The login manager checks the right itself when the request comes.
  PrivilegeStep enableShutdownPrivilege() override { return PrivilegeStep::Enabled; }

 protected:
  bool performRestart() override;
};

}  // namespace zelkor::platform
