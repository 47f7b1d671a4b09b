/*
 * Table-driven tests of OSInfo over simulated system facts built from OS, user and restart
 * settings. Each case builds a fresh SimSystemFacts and a fresh OSInfo, so no state carries from
 * one case to the next. Answers are checked as the ints 1 or 0. The restart test also counts the
 * requests that reach the simulation, both through restartRequests and through an observer. That
 * way it checks whether a request was sent at all, not only what RestartComputer returned.
 */
#include "sys/os_info.h"

#include <gtest/gtest.h>

#include "sim/sim_system_facts.h"

namespace zelkor::sys {
namespace {

using platform::OsFamily;
using sim::OsConfig;
using sim::RestartConfig;
using sim::SimSystemFacts;
using sim::UserConfig;

TEST(OSInfo, FamilyAndWow64) {
  // The first three fields match the order of OsConfig{family, wow64, wow64Query} and are passed
  // to it by position.
  struct Case {
    OsFamily family;
    bool wow64;
    bool wow64Query;
    int isNT;
    int isWow64;
  };
  // The third case shows that a WOW64 process is reported as 0 when the system offers no WOW64
  // query.
  const Case cases[] = {
      {OsFamily::WinNT, false, true, 1, 0},
      {OsFamily::WinNT, true, true, 1, 1},
      {OsFamily::WinNT, true, false, 1, 0},  // no query on the system: not 64-bit Windows
      {OsFamily::Win9x, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SimSystemFacts facts(OsConfig{c.family, c.wow64, c.wow64Query}, UserConfig{}, RestartConfig{});
    OSInfo info(facts);
    EXPECT_EQ(info.IsNT(), c.isNT);
    EXPECT_EQ(info.IsWow64(), c.isWow64);
  }
}

TEST(OSInfo, AdministratorTest) {
  struct Case {
    const char* what;
    UserConfig user;
    int expected;
  };
  // A default UserConfig is expected to give 1, so its defaults describe an administrator whose
  // membership checks all work.
  UserConfig admin;
  UserConfig standard;
  standard.administrator = false;
  UserConfig oldSystem;
  oldSystem.membershipFunctions = false;
  UserConfig failingQuery;
  failingQuery.membershipQuery = false;
  const Case cases[] = {
      {"administrator", admin, 1},
      {"standard user", standard, 0},
      {"no membership functions", oldSystem, 0},
      {"membership query fails", failingQuery, 0},
  };
  for (const Case& c : cases) {
    SimSystemFacts facts(OsConfig{}, c.user, RestartConfig{});
    EXPECT_EQ(OSInfo(facts).IsAdministrator(), c.expected) << c.what;
  }
}

TEST(OSInfo, RestartNeedsTheShutdownPrivilegeOnNt) {
  struct Case {
    const char* what;
    OsFamily family;
    bool tokenAccess;
    bool privilege;
    bool accept;
    int expected;
    int requestsSent;
  };
  // A refused restart still sends one request but returns 0. On 9x the result is 1 even with no
  // token access and no privilege, since no privilege is checked there.
  const Case cases[] = {
      {"NT with the privilege", OsFamily::WinNT, true, true, true, 1, 1},
      {"NT without the privilege", OsFamily::WinNT, true, false, true, 0, 0},
      {"NT, token not available", OsFamily::WinNT, false, true, true, 0, 0},
      {"NT, restart refused", OsFamily::WinNT, true, true, false, 0, 1},
      {"9x needs no privilege", OsFamily::Win9x, false, false, true, 1, 1},
  };
  for (const Case& c : cases) {
    UserConfig user;
    user.tokenAccess = c.tokenAccess;
    user.shutdownPrivilege = c.privilege;
    // The system is not WOW64 and has the query. RestartConfig takes only whether the simulated
    // system accepts the restart.
    SimSystemFacts facts(OsConfig{c.family, false, true}, user, RestartConfig{c.accept});
    int observed = 0;
    // Called once for each request that reaches the simulation. Each call checks that its accepted
    // flag agrees with the expected result.
    facts.setRestartObserver([&](bool accepted) {
      ++observed;
      EXPECT_EQ(accepted, c.expected == 1) << c.what;
    });
    OSInfo info(facts);
    EXPECT_EQ(info.RestartComputer(), c.expected) << c.what;
    EXPECT_EQ(facts.restartRequests(), c.requestsSent) << c.what;
    EXPECT_EQ(observed, c.requestsSent) << c.what;
  }
}

}  // namespace
}  // namespace zelkor::sys
