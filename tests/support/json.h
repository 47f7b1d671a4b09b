#pragma once
// JSON as the tests read it: the library parses (a transcript line that does not parse fails
// the test), and this view lets fields be checked by name.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor::testing {

struct Json {
  enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> array;
  std::map<std::string, Json> object;

  bool has(const std::string& key) const { return object.count(key) != 0; }
  const Json& operator[](const std::string& key) const {
    const auto it = object.find(key);
    if (it == object.end()) throw std::out_of_range("no field " + key);
    return it->second;
  }
  const Json& operator[](std::size_t i) const { return array.at(i); }
  std::vector<std::string> strings() const {
    std::vector<std::string> out;
    for (const auto& j : array) out.push_back(j.string);
    return out;
  }
  int integer() const { return static_cast<int>(number); }
};

Json parseJson(std::string_view text);

}  // namespace zelkor::testing
