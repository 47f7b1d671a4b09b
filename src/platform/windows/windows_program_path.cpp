#include "platform/windows/windows_program_path.h"

#include <windows.h>

namespace zelkor::platform {

std::string WindowsProgramPath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
    if (length == 0) return {};
    // A name cut short fills the whole buffer: try again with room for more.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace zelkor::platform
