#include "app/own_program_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace zelkor::app {

std::string OwnProgramPath() {
#ifdef _WIN32
  // The system knows the full path of the executable it started.
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
#else
  std::error_code error;
  // The name on the command line may be relative to a folder the later run does not start in.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && self.is_absolute()) return self.string();
  const std::filesystem::path named = std::filesystem::absolute(program_invocation_name, error);
  return error ? std::string(program_invocation_name) : named.string();
#endif
}

}  // namespace zelkor::app
