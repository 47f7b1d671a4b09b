/*
 * Stores a RegistryTree as text and reads it back: LoadRegistryFile walks the lines with the last
 * "[path]" as the current key, SaveRegistryFile writes each key followed by its values, and Escape
 * and Unescape protect paths, names and text data.
 */
#include "platform/registry_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zelkor::platform {

namespace {

// The backslash is escaped first, so an escape sequence is never confused with ordinary text;
// because '=' is escaped too, the first '=' on a value line always separates the name from the
// data.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '=') {
      out += "\\e";
    } else {
      out += c;
    }
  }
  return out;
}

// Any other escaped character stands for itself, and a lone backslash at the end is kept;
// backslash, e, x gives "=x".
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out += next == 'n' ? '\n' : next == 'e' ? '=' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

void LoadRegistryFile(const std::filesystem::path& file, RegistryTree& tree) {
  std::ifstream in(file);
  std::string line;
  std::string key;
  while (std::getline(in, line)) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      key = Unescape(line.substr(1, line.size() - 2));
      tree.createKey(key);
      continue;
    }
    const auto equals = line.find('=');
    // Skips value lines that come before any key line, and lines that have no space after the type
    // letter or no '='.
    if (key.empty() || line.size() < 3 || line[1] != ' ' || equals == std::string::npos) continue;
    const std::string name = Unescape(line.substr(2, equals - 2));
    const std::string data = Unescape(line.substr(equals + 1));
    if (line[0] == 'd') {
      // Decimal text that strtoul cannot read becomes 0.
      tree.writeValue(key, name,
                      static_cast<std::uint32_t>(std::strtoul(data.c_str(), nullptr, 10)));
    } else if (line[0] == 's') {
      tree.writeValue(key, name, data);
    }
  }
}

bool SaveRegistryFile(const RegistryTree& tree, const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return false;
  std::ostringstream out;
  for (const auto& [folded, key] : tree.keys()) {
    out << '[' << Escape(key.path) << "]\n";
    for (const auto& [foldedName, value] : key.values) {
      if (const auto* number = std::get_if<std::uint32_t>(&value.data)) {
        out << "d " << Escape(value.name) << '=' << *number << '\n';
      } else {
        out << "s " << Escape(value.name) << '=' << Escape(std::get<std::string>(value.data))
            << '\n';
      }
    }
  }
  // Writes a sibling ".new" file and renames it over the target, so a failed write leaves the old
  // file as it was.
  const auto temporary = file.string() + ".new";
  {
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    stream << out.str();
    if (!stream.flush()) return false;
  }
  std::filesystem::rename(temporary, file, error);
  return !error;
}

}  // namespace zelkor::platform
