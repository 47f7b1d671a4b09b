/*
 * Administrator rights mean an effective user id of 0, and a restart is one reboot request over
 * the system bus, whose result is returned as is.
 */
#include "platform/linux/linux_system_facts.h"

#include <unistd.h>

#include "platform/linux/sd_bus.h"

namespace zelkor::platform {

AdministratorsMembership LinuxSystemFacts::administratorsMembership() const {
  AdministratorsMembership membership;
  membership.member = geteuid() == 0;
  return membership;
}

bool LinuxSystemFacts::performRestart() {
  SystemBus bus;
  return bus.reboot();
}

}  // namespace zelkor::platform
