/*
 * Keeps registry keys in a map by folded path, and each key's values in a map by folded name, so
 * lookups ignore case while the first spelling given is kept for saving; keys are not nested, and
 * creating one makes no parent keys.
 */
#include "platform/registry_tree.h"

#include <cctype>

namespace zelkor::platform {

std::string RegistryTree::Fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

std::string RegistryTree::FoldKey(std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return Fold(key);
}

bool RegistryTree::keyExists(std::string_view key) const {
  return keys_.contains(FoldKey(key));
}

void RegistryTree::createKey(std::string_view key) {
  const std::string folded = FoldKey(key);
  // An existing key keeps the spelling it was first created with.
  if (keys_.contains(folded)) return;
  std::string_view path = key;
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  keys_.emplace(folded, Key{std::string(path), {}});
}

std::optional<RegistryValue> RegistryTree::readValue(std::string_view key,
                                                     std::string_view name) const {
  const auto k = keys_.find(FoldKey(key));
  if (k == keys_.end()) return std::nullopt;
  const auto v = k->second.values.find(Fold(name));
  if (v == k->second.values.end()) return std::nullopt;
  return v->second.data;
}

bool RegistryTree::writeValue(std::string_view key, std::string_view name,
                              const RegistryValue& value) {
  const auto k = keys_.find(FoldKey(key));
  if (k == keys_.end()) return false;
  // try_emplace keeps the first spelling of the name; writing the value again only replaces its
  // data.
  auto [v, inserted] = k->second.values.try_emplace(Fold(name), Value{std::string(name), value});
  if (!inserted) v->second.data = value;
  return true;
}

bool RegistryTree::deleteValue(std::string_view key, std::string_view name) {
  const auto k = keys_.find(FoldKey(key));
  if (k == keys_.end()) return false;
  return k->second.values.erase(Fold(name)) > 0;
}

}  // namespace zelkor::platform
