/*
 * Answers the simulated machine's identity and privilege questions from its OS and user config,
 * and records restart requests. Enabling the shutdown privilege sets state that a later restart
 * request on the NT family depends on.
 */
#include "sim/sim_system_facts.h"

namespace zelkor::sim {

std::optional<bool> SimSystemFacts::queryWow64() const {
  if (!os_.wow64Query) return std::nullopt;
  return os_.wow64;
}

platform::AdministratorsMembership SimSystemFacts::administratorsMembership() const {
  platform::AdministratorsMembership membership;
  membership.functionsAvailable = user_.membershipFunctions;
  membership.callSucceeded = user_.membershipQuery;
  membership.member = user_.administrator;
  return membership;
}

platform::PrivilegeStep SimSystemFacts::enableShutdownPrivilege() {
  // Token access is checked before assignment, so a machine lacking both reports TokenUnavailable.
  if (!user_.tokenAccess) return platform::PrivilegeStep::TokenUnavailable;
  if (!user_.shutdownPrivilege) return platform::PrivilegeStep::NotAssigned;
  privilegeEnabled_ = true;
  return platform::PrivilegeStep::Enabled;
}

bool SimSystemFacts::performRestart() {
  ++restartRequests_;
  // The NT family refuses a forced restart to a process that has not enabled the privilege.
  if (os_.family == platform::OsFamily::WinNT && !privilegeEnabled_) return false;
  return restart_.accept;
}

}  // namespace zelkor::sim
