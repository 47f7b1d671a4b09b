// The facts of the running Windows system and the forced restart. The restart goes through a
// stand-in for ExitWindowsEx: the privilege step runs for real, nothing restarts.
#include "platform/windows/windows_system_facts.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "sys/os_info.h"

namespace zelkor::platform {
namespace {

TEST(WindowsSystemFacts, AnNtSystemAndItsWow64State) {
  WindowsSystemFacts facts;
  EXPECT_EQ(facts.family(), OsFamily::WinNT);
  // The system tells a 32-bit program under 64-bit Windows the host's processor in this
  // variable, and no other program.
  const bool underWow64 = std::getenv("PROCESSOR_ARCHITEW6432") != nullptr;
  ASSERT_TRUE(facts.queryWow64().has_value());
  EXPECT_EQ(*facts.queryWow64(), underWow64);
  const sys::OSInfo info(facts);
  EXPECT_EQ(info.IsNT(), 1);
  EXPECT_EQ(info.IsWow64(), underWow64 ? 1 : 0);
}

TEST(WindowsSystemFacts, TheAdministratorTestAgreesWithTheShell) {
  WindowsSystemFacts facts;
  const AdministratorsMembership membership = facts.administratorsMembership();
  EXPECT_TRUE(membership.functionsAvailable);
  EXPECT_TRUE(membership.sidCreated);
  EXPECT_TRUE(membership.callSucceeded);
  // The shell's own test, asked independently of the membership functions.
  using IsUserAnAdminFunction = BOOL(WINAPI*)();
  const HMODULE shell = LoadLibraryA("shell32.dll");
  ASSERT_NE(shell, nullptr);
  const auto isUserAnAdmin = reinterpret_cast<IsUserAnAdminFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(shell, "IsUserAnAdmin")));
  ASSERT_NE(isUserAnAdmin, nullptr);
  EXPECT_EQ(membership.member, isUserAnAdmin() != FALSE);
  FreeLibrary(shell);
}

struct RestartRequest {
  unsigned flags;
  unsigned long reason;
};

TEST(WindowsSystemFacts, TheRestartEnablesThePrivilegeAndAsksForAForcedReboot) {
  for (const bool systemAccepts : {true, false}) {
    SCOPED_TRACE(systemAccepts ? "accepted" : "refused");
    std::vector<RestartRequest> requests;
    WindowsSystemFacts facts([&](unsigned flags, unsigned long reason) {
      requests.push_back({flags, reason});
      return systemAccepts;
    });
    std::vector<bool> observed;
    facts.setRestartObserver([&](bool accepted) { observed.push_back(accepted); });

    sys::OSInfo info(facts);
    EXPECT_EQ(info.RestartComputer(), systemAccepts ? 1 : 0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].flags, unsigned(EWX_REBOOT | EWX_FORCE));
    EXPECT_EQ(requests[0].reason, 0ul);
    EXPECT_EQ(observed, std::vector<bool>{systemAccepts});

    // The step left the privilege enabled on the process token.
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    PRIVILEGE_SET privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Control = PRIVILEGE_SET_ALL_NECESSARY;
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privilege[0].Luid));
    BOOL enabled = FALSE;
    ASSERT_TRUE(PrivilegeCheck(token, &privileges, &enabled));
    EXPECT_TRUE(enabled);
    CloseHandle(token);
  }
}

}  // namespace
}  // namespace zelkor::platform
