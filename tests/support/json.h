#pragma once
// A small JSON reader for the tests: enough to read the automation transcript back.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zelkor::testing {

class Json {
 public:
  using Object = std::map<std::string, Json>;
  using Array = std::vector<Json>;

  Json() = default;
  static Json Parse(std::string_view text);

  bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
  bool isString() const { return std::holds_alternative<std::string>(value_); }
  bool isObject() const { return std::holds_alternative<Object>(value_); }
  bool isArray() const { return std::holds_alternative<Array>(value_); }

  const std::string& str() const { return std::get<std::string>(value_); }
  double number() const { return std::get<double>(value_); }
  bool boolean() const { return std::get<bool>(value_); }
  const Array& array() const { return std::get<Array>(value_); }
  const Object& object() const { return std::get<Object>(value_); }

  bool has(const std::string& key) const { return isObject() && object().contains(key); }
  // A missing key reads as null.
  const Json& operator[](const std::string& key) const;
  const Json& operator[](std::size_t index) const { return array().at(index); }

 private:
  class Parser;
  std::variant<std::monostate, bool, double, std::string, Array, Object> value_;
};

}  // namespace zelkor::testing
