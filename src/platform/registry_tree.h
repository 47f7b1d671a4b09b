#pragma once
// An in-memory registry hive: keys and value names compared without regard to letter case
// (ASCII) and to a leading backslash, the way the system compares them.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_store.h"

namespace zelkor::platform {

class RegistryTree {
 public:
  struct Value {
    std::string name;  // as first written
    RegistryValue data;
  };
  struct Key {
    std::string path;                     // as first created
    std::map<std::string, Value> values;  // by folded name
  };

  bool keyExists(std::string_view key) const;
  void createKey(std::string_view key);
  std::optional<RegistryValue> readValue(std::string_view key, std::string_view name) const;
  // Writing to a key that does not exist fails, as it does on the system.
  bool writeValue(std::string_view key, std::string_view name, const RegistryValue& value);
  bool deleteValue(std::string_view key, std::string_view name);

  const std::map<std::string, Key>& keys() const { return keys_; }

  static std::string Fold(std::string_view text);

 private:
  static std::string FoldKey(std::string_view key);
  std::map<std::string, Key> keys_;  // by folded path
};

}  // namespace zelkor::platform
