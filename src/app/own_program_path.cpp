#include "app/own_program_path.h"

#ifdef _WIN32
#include "platform/windows/windows_program_path.h"
#else
#include <cerrno>
#include <filesystem>
#include <system_error>
#endif

namespace zelkor::app {

#ifdef _WIN32

std::string OwnProgramPath() {
  // The module's own file name is always absolute; the command line's first element need not be.
  return platform::WindowsProgramPath();
}

#else

std::string OwnProgramPath() {
  std::error_code error;
  // The name on the command line may be relative to a folder the later run does not start in.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && self.is_absolute()) return self.string();
  const std::filesystem::path named = std::filesystem::absolute(program_invocation_name, error);
  return error ? std::string(program_invocation_name) : named.string();
}

#endif

}  // namespace zelkor::app
