#include "sys/os_info.h"

namespace zelkor::sys {

OSInfo::OSInfo(platform::SystemFacts& facts) : facts_(&facts) {
  isNT = facts.family() == platform::OsFamily::WinNT ? 1 : 0;
  // A system without the WOW64 query is a 32-bit system.
  const auto wow64 = facts.queryWow64();
  isWow64 = wow64.value_or(false) ? 1 : 0;
}

std::uint8_t OSInfo::IsAdministrator() const {
  const platform::AdministratorsMembership membership = facts_->administratorsMembership();
  // Systems older than the membership functions cannot prove the right, so they are refused.
  if (!membership.functionsAvailable || !membership.sidCreated || !membership.callSucceeded) {
    return 0;
  }
  return membership.member ? 1 : 0;
}

std::uint8_t OSInfo::RestartComputer() {
  if (isNT) {
    // Without the shutdown privilege the request would be refused anyway; don't send it.
    if (facts_->enableShutdownPrivilege() != platform::PrivilegeStep::Enabled) return 0;
  }
  return facts_->requestForcedRestart() ? 1 : 0;
}

}  // namespace zelkor::sys
