/*
 * Converts a value parsed by the nlohmann library into the tests' own Json tree, recursing into
 * arrays and objects. The library's parse errors are rethrown as std::runtime_error prefixed "bad
 * JSON: ". Signed, unsigned and floating numbers all become a single double Number. Null, and any
 * library type not listed, stays Type::Null.
 */
#include "tests/support/json.h"

#include <nlohmann/json.hpp>

namespace zelkor::testing {

namespace {

// Recursive copy, depth for depth. Integers become doubles, so those above 2^53 lose their last
// digits: 9007199254740993 reads back as 9007199254740992.
Json From(const nlohmann::json& value) {
  Json j;
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      j.type = Json::Type::Bool;
      j.boolean = value.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      j.type = Json::Type::Number;
      j.number = value.get<double>();
      break;
    case nlohmann::json::value_t::string:
      j.type = Json::Type::String;
      j.string = value.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
      j.type = Json::Type::Array;
      for (const auto& item : value) j.array.push_back(From(item));
      break;
    case nlohmann::json::value_t::object:
      j.type = Json::Type::Object;
      for (const auto& [key, item] : value.items()) j.object.emplace(key, From(item));
      break;
    default:
      break;
  }
  return j;
}

}  // namespace

// Only the library's own exceptions are rewrapped, and e.what() keeps its message about the
// position. Text after the single top-level value also fails to parse.
Json parseJson(std::string_view text) {
  try {
    return From(nlohmann::json::parse(text));
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("bad JSON: ") + e.what());
  }
}

}  // namespace zelkor::testing
