#include "platform/windows/windows_system_facts.h"

#include <windows.h>

namespace zelkor::platform {

namespace {

using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
using AllocateAndInitializeSidFunction = BOOL(WINAPI*)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD,
                                                       DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                                       DWORD, PSID*);
using CheckTokenMembershipFunction = BOOL(WINAPI*)(HANDLE, PSID, PBOOL);
using FreeSidFunction = PVOID(WINAPI*)(PSID);

// Functions that older systems lack are taken by name from a loaded module; the cast goes
// through a plain function pointer type, which every function pointer converts to.
template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Looked up once, for the process: kernel32 is loaded in every process and never unloaded.
IsWow64ProcessFunction IsWow64ProcessOfSystem() {
  static const IsWow64ProcessFunction function = [] {
    const HMODULE kernel = GetModuleHandleA("kernel32");
    return kernel ? Lookup<IsWow64ProcessFunction>(kernel, "IsWow64Process") : nullptr;
  }();
  return function;
}

OsFamily FamilyOfSystem() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);  // 148: the record every family knows
  if (!GetVersionExA(&version)) return OsFamily::Win9x;
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT ? OsFamily::WinNT : OsFamily::Win9x;
}

// A library loaded for the time of one question.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* name) : module_(LoadLibraryA(name)) {}
  ~LoadedLibrary() {
    if (module_) FreeLibrary(module_);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

}  // namespace

bool ExitWindowsRestart(unsigned flags, unsigned long reason) {
  return ExitWindowsEx(flags, reason) != 0;
}

WindowsSystemFacts::WindowsSystemFacts(RestartCall restart)
    : restart_(std::move(restart)), family_(FamilyOfSystem()) {
  (void)IsWow64ProcessOfSystem();
}

std::optional<bool> WindowsSystemFacts::queryWow64() const {
  const IsWow64ProcessFunction isWow64Process = IsWow64ProcessOfSystem();
  if (isWow64Process == nullptr) return std::nullopt;
  BOOL wow64 = FALSE;
  if (!isWow64Process(GetCurrentProcess(), &wow64)) return false;
  return wow64 != FALSE;
}

AdministratorsMembership WindowsSystemFacts::administratorsMembership() const {
  AdministratorsMembership membership;
  const LoadedLibrary advapi("advapi32.dll");
  const auto allocateSid = advapi.get() ? Lookup<AllocateAndInitializeSidFunction>(
                                              advapi.get(), "AllocateAndInitializeSid")
                                        : nullptr;
  const auto checkMembership =
      advapi.get() ? Lookup<CheckTokenMembershipFunction>(advapi.get(), "CheckTokenMembership")
                   : nullptr;
  const auto freeSid = advapi.get() ? Lookup<FreeSidFunction>(advapi.get(), "FreeSid") : nullptr;
  if (!allocateSid || !checkMembership || !freeSid) {
    membership.functionsAvailable = false;
    return membership;
  }
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!allocateSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                   0, 0, 0, &administrators)) {
    membership.sidCreated = false;
    return membership;
  }
  BOOL member = FALSE;
  // No token: the calling thread's (its impersonation token, else the process's).
  if (checkMembership(nullptr, administrators, &member)) {
    membership.member = member != FALSE;
  } else {
    membership.callSucceeded = false;
  }
  freeSid(administrators);
  return membership;
}

PrivilegeStep WindowsSystemFacts::enableShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    return PrivilegeStep::TokenUnavailable;
  }
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  PrivilegeStep step = PrivilegeStep::NotAssigned;
  if (LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
    const BOOL adjusted = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    // The call succeeds even when the token lacks the privilege: only the last error, set to
    // ERROR_NOT_ALL_ASSIGNED then, tells.
    if (adjusted && GetLastError() == ERROR_SUCCESS) step = PrivilegeStep::Enabled;
  }
  CloseHandle(token);
  return step;
}

bool WindowsSystemFacts::performRestart() {
  return restart_ && restart_(kForcedRestartFlags, kForcedRestartReason);
}

}  // namespace zelkor::platform
