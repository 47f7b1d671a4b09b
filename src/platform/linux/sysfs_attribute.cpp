/*
 * Reads one sysfs attribute's first line; an unopenable file leaves getline with nothing, so the
 * result is empty.
 */
#include "platform/linux/sysfs_attribute.h"

#include <fstream>

namespace zelkor::platform {

std::string ReadSysfsAttribute(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace zelkor::platform
