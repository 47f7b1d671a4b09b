// exit_code_relay PROGRAM [ARGUMENT]...: starts PROGRAM as a Windows parent does, waits for it
// and writes its whole exit code (a Windows exit code has 32 bits; what reaches a Linux parent
// through Wine is its low byte) to the file that ZELKOR_RELAY_EXIT_CODE names. The program ends
// with the relay, in any way the relay ends, through a job object.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

// The command line after the relay's own name, as the system quotes it.
const wchar_t* RestOfCommandLine() {
  const wchar_t* text = GetCommandLineW();
  bool quoted = false;
  for (; *text != L'\0'; ++text) {
    if (*text == L'"') quoted = !quoted;
    if (!quoted && (*text == L' ' || *text == L'\t')) break;
  }
  while (*text == L' ' || *text == L'\t') ++text;
  return text;
}

}  // namespace

int main() {
  const wchar_t* rest = RestOfCommandLine();
  if (*rest == L'\0') {
    std::fputs("usage: exit_code_relay PROGRAM [ARGUMENT]...\n", stderr);
    return 2;
  }
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job != nullptr)
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  std::wstring commandLine(rest);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                      nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "exit_code_relay: cannot start the program (error %lu)\n", GetLastError());
    return 2;
  }
  if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  if (const char* file = std::getenv("ZELKOR_RELAY_EXIT_CODE"); file != nullptr) {
    if (FILE* out = std::fopen(file, "w")) {
      std::fprintf(out, "%lu\n", code);
      std::fclose(out);
    }
  }
  return static_cast<int>(code);
}
