/*
 * Decides whether the throw-away guest can run on this host, giving a reason when it cannot, and
 * otherwise starts the guest tool through the shell with a fixed timeout.
 */
#include "tests/scenarios/guest_support.h"

#include "tests/scenarios/scenario_support.h"

#include <cstdlib>
#include <filesystem>

namespace zelkor::testing {

namespace fs = std::filesystem;

std::string GuestUnavailable() {
#ifdef ZELKOR_SANITIZED
  return "the guest runs the release build";
#else
  if (OnWine()) return "the guest runs the Linux program";
  if (!fs::exists(ZELKOR_GUEST_RUN)) return std::string("no ") + ZELKOR_GUEST_RUN;
  if (std::system("command -v qemu-system-x86_64 >/dev/null 2>&1") != 0) return "no QEMU";
  bool kernel = false;
  for (const auto& entry : fs::directory_iterator("/boot")) {
    // rfind at position 0 is a prefix test; once any entry starts with "vmlinuz-", kernel stays
    // true.
    kernel = kernel || entry.path().filename().string().rfind("vmlinuz-", 0) == 0;
  }
  return kernel ? "" : "no kernel image in /boot";
#endif
}

ProgramRun InGuest(std::vector<std::string> arguments) {
  RunOptions options;
  // Through the shell: a copy of the shared tools may have lost its execute bits.
  options.executable = "/bin/sh";
  // The tool's path becomes the shell's script argument, ahead of the caller's options.
  arguments.insert(arguments.begin(), ZELKOR_GUEST_RUN);
  options.arguments = std::move(arguments);
  options.timeout = std::chrono::seconds(180);
  return RunProgram(options);
}

}  // namespace zelkor::testing
