/*
 * Reads and writes registry keys and values under HKEY_LOCAL_MACHINE, passes kernel-driver service
 * requests on to the service-manager functions, and reads the system and temp directories. Each
 * registry method opens its key through a handle that closes itself at the end of the call, after
 * leading backslashes are stripped from the key path. Reads give REG_DWORD as a number and REG_SZ
 * or REG_EXPAND_SZ as text without trailing terminators. Writes store numbers as REG_DWORD and
 * text as REG_SZ with its terminator, and need the key to exist already (createKey makes it).
 */
#include "platform/windows/windows_system_store.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/windows/windows_service_manager.h"

namespace zelkor::platform {

namespace {

// The registry takes no leading backslash in a subkey path.
std::string SubKey(std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  // Only leading backslashes go: "\\SOFTWARE\\Key" becomes "SOFTWARE\\Key", and inner or trailing
  // ones stay.
  return std::string(key);
}

// A subkey of HKEY_LOCAL_MACHINE, open for one call and closed when it leaves scope; a failed open
// tests false.
class OpenKey {
 public:
  OpenKey(std::string_view key, REGSAM access) {
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SubKey(key).c_str(), 0, access, &key_) != ERROR_SUCCESS) {
      // The handle is set to null after a failed open, so the destructor closes nothing and the
      // object tests false.
      key_ = nullptr;
    }
  }
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

// Asks once into a MAX_PATH buffer; an answer of 0 (failure) gives an empty string. Example: an
// answer of 300 resizes the buffer to 300 and asks again, which should then return 299, the length
// without the terminator. If the second answer still does not fit, the result is empty.
std::string DirectoryFrom(UINT (*ask)(LPSTR, UINT)) {
  std::string directory(MAX_PATH, '\0');
  UINT length = ask(directory.data(), UINT(directory.size()));
  // A longer answer gives the size it needs, with its terminator.
  if (length >= directory.size()) {
    directory.resize(length);
    length = ask(directory.data(), UINT(directory.size()));
    if (length >= directory.size()) return {};
  }
  directory.resize(length);
  return directory;
}

UINT AskSystemDirectory(LPSTR buffer, UINT size) {
  return GetSystemDirectoryA(buffer, size);
}

// GetTempPathA takes the size before the buffer; this puts them in the order DirectoryFrom passes.
UINT AskTempPath(LPSTR buffer, UINT size) {
  return GetTempPathA(size, buffer);
}

}  // namespace

bool WindowsSystemStore::keyExists(std::string_view key) const {
  return static_cast<bool>(OpenKey(key, KEY_READ));
}

bool WindowsSystemStore::createKey(std::string_view key) {
  HKEY created = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, SubKey(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &created, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(created);
  return true;
}

std::optional<RegistryValue> WindowsSystemStore::readValue(std::string_view key,
                                                           std::string_view name) const {
  const OpenKey opened(key, KEY_QUERY_VALUE);
  if (!opened) return std::nullopt;
  const std::string valueName(name);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(opened.get(), valueName.c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<BYTE> data(size + 1);
  if (RegQueryValueExA(opened.get(), valueName.c_str(), nullptr, &type, data.data(), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // A REG_DWORD of any other length is not a string type either, so it gives no value.
  if (type == REG_DWORD && size == sizeof(DWORD)) {
    DWORD number = 0;
    std::memcpy(&number, data.data(), sizeof(number));
    return RegistryValue(std::uint32_t(number));
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::string text(reinterpret_cast<const char*>(data.data()), size);
    // Stored with its terminator, or written by someone without one.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return RegistryValue(std::move(text));
  }
  return std::nullopt;
}

bool WindowsSystemStore::writeValue(std::string_view key, std::string_view name,
                                    const RegistryValue& value) {
  // Writing to a key that does not exist fails: the key is created on its own.
  const OpenKey opened(key, KEY_SET_VALUE);
  if (!opened) return false;
  const std::string valueName(name);
  // Stays ERROR_INVALID_DATA only if neither write below runs; the variant holds either a number
  // or text.
  LONG status = ERROR_INVALID_DATA;
  if (const auto* number = std::get_if<std::uint32_t>(&value)) {
    const DWORD data = *number;
    status = RegSetValueExA(opened.get(), valueName.c_str(), 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&data), sizeof(data));
  } else {
    const std::string& text = std::get<std::string>(value);
    status = RegSetValueExA(opened.get(), valueName.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  }
  return status == ERROR_SUCCESS;
}

bool WindowsSystemStore::deleteValue(std::string_view key, std::string_view name) {
  const OpenKey opened(key, KEY_SET_VALUE);
  // A key that cannot be opened counts as success only when it does not exist, since then there is
  // no value; an existing key that refuses access is a failure.
  if (!opened) return !keyExists(key);
  const LONG status = RegDeleteValueA(opened.get(), std::string(name).c_str());
  // ERROR_FILE_NOT_FOUND means the value was already absent, which also leaves it gone.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool WindowsSystemStore::serviceManagerAvailable() const {
  return ServiceManagerOpens();
}

std::optional<ServiceEntry> WindowsSystemStore::findService(std::string_view name) const {
  return FindKernelService(name);
}

bool WindowsSystemStore::createService(const ServiceEntry& entry) {
  return CreateKernelService(entry);
}

bool WindowsSystemStore::startService(std::string_view name) {
  return StartKernelService(name);
}

bool WindowsSystemStore::stopService(std::string_view name) {
  return StopKernelService(name);
}

std::string WindowsSystemStore::systemDirectory() const {
  std::string directory = DirectoryFrom(AskSystemDirectory);
  // A root such as "C:\\" (3 characters) keeps its backslash; only longer paths lose a trailing
  // one.
  if (directory.size() > 3 && directory.back() == '\\') directory.pop_back();
  return directory;
}

std::string WindowsSystemStore::tempDirectory() const {
  return DirectoryFrom(AskTempPath);
}

}  // namespace zelkor::platform
