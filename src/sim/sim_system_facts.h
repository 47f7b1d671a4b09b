#pragma once
// System facts and the restart service of the simulated machine. A restart is recorded, never
// performed.
#include "platform/system_facts.h"
#include "sim/machine_config.h"

namespace zelkor::sim {

class SimSystemFacts final : public platform::SystemFacts {
 public:
  SimSystemFacts(const OsConfig& os, const UserConfig& user, const RestartConfig& restart)
      : os_(os), user_(user), restart_(restart) {}

  platform::OsFamily family() const override { return os_.family; }
  std::optional<bool> queryWow64() const override;
  platform::AdministratorsMembership administratorsMembership() const override;
  platform::PrivilegeStep enableShutdownPrivilege() override;

  int restartRequests() const { return restartRequests_; }
  bool privilegeEnabled() const { return privilegeEnabled_; }

 protected:
  bool performRestart() override;

 private:
  OsConfig os_;
  UserConfig user_;
  RestartConfig restart_;
  int restartRequests_ = 0;
  bool privilegeEnabled_ = false;
};

}  // namespace zelkor::sim
