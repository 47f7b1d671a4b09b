#include "platform/linux/linux_system_store.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zelkor::platform {

namespace {

// One line per key ("[path]") and per value ("d name=number" or "s name=text"), with
// backslash escapes for line breaks, so the file stays readable and diffable.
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

std::filesystem::path XdgFolder(const char* variable, const char* fallbackUnderHome) {
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / fallbackUnderHome;
}

}  // namespace

LinuxSystemStore::LinuxSystemStore(std::filesystem::path stateDirectory,
                                   std::filesystem::path dataDirectory)
    : stateDirectory_(std::move(stateDirectory)), dataDirectory_(std::move(dataDirectory)) {
  load();
}

LinuxSystemStore LinuxSystemStore::FromEnvironment() {
  return LinuxSystemStore(XdgFolder("XDG_STATE_HOME", ".local/state") / "zelkor",
                          XdgFolder("XDG_DATA_HOME", ".local/share") / "zelkor" / "system");
}

std::string LinuxSystemStore::tempDirectory() const {
  std::error_code error;
  const auto temp = std::filesystem::temp_directory_path(error);
  return error ? std::string("/tmp") : temp.string();
}

void LinuxSystemStore::load() {
  std::ifstream in(registryFile());
  std::string line;
  std::string key;
  while (std::getline(in, line)) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      key = Unescape(line.substr(1, line.size() - 2));
      registry_.createKey(key);
      continue;
    }
    const auto equals = line.find('=');
    if (key.empty() || line.size() < 3 || line[1] != ' ' || equals == std::string::npos) continue;
    const std::string name = Unescape(line.substr(2, equals - 2));
    const std::string data = Unescape(line.substr(equals + 1));
    if (line[0] == 'd') {
      registry_.writeValue(key, name,
                           static_cast<std::uint32_t>(std::strtoul(data.c_str(), nullptr, 10)));
    } else if (line[0] == 's') {
      registry_.writeValue(key, name, data);
    }
  }
}

bool LinuxSystemStore::save() const {
  std::error_code error;
  std::filesystem::create_directories(stateDirectory_, error);
  if (error) return false;
  std::ostringstream out;
  for (const auto& [folded, key] : registry_.keys()) {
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
  // Write beside and rename, so that a crash never leaves half a registry.
  const auto temporary = registryFile().string() + ".new";
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << out.str();
    if (!file.flush()) return false;
  }
  std::filesystem::rename(temporary, registryFile(), error);
  return !error;
}

bool LinuxSystemStore::createKey(std::string_view key) {
  registry_.createKey(key);
  return save();
}

bool LinuxSystemStore::writeValue(std::string_view key, std::string_view name,
                                  const RegistryValue& value) {
  return registry_.writeValue(key, name, value) && save();
}

bool LinuxSystemStore::deleteValue(std::string_view key, std::string_view name) {
  return registry_.deleteValue(key, name) && save();
}

}  // namespace zelkor::platform
