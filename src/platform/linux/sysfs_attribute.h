#pragma once
// Reading one sysfs attribute: its first line, without the line break and trailing blanks the
// kernel writes after the value; empty when the file is missing or unreadable.
#include <filesystem>
#include <string>

namespace zelkor::platform {

std::string ReadSysfsAttribute(const std::filesystem::path& file);

}  // namespace zelkor::platform
