/*
 * Wraps an insertion-ordered nlohmann JSON object behind JsonObject's Value pointer. The setters
 * write into it, and str and eventLine serialise it through Dump. Setting a key that already
 * exists replaces its value in place; a new key goes at the end.
 */
#include "ui/json.h"

#include <nlohmann/json.hpp>

namespace zelkor::ui {

using Ordered = nlohmann::ordered_json;

struct JsonObject::Value {
  Ordered json = Ordered::object();
};

namespace {

std::string Dump(const Ordered& json) {
  // The arguments give no indentation (a single line), keep non-ASCII UTF-8 as it is, and replace
  // invalid bytes with U+FFFD instead of throwing.
  std::string text = json.dump(-1, ' ', false, Ordered::error_handler_t::replace);
  // DEL is a control character too; the library leaves it raw. It cannot occur inside a
  // multi-byte UTF-8 sequence or in the JSON syntax, so every one of them is inside a string.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\x7F') {
      out += "\\u007f";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string jsonString(std::string_view text) {
  return Dump(Ordered(std::string(text)));
}

JsonObject::JsonObject() : value_(std::make_unique<Value>()) {}
// Deep copy: each copy owns a separate Value, and assignment copies into the existing one.
JsonObject::JsonObject(const JsonObject& other) : value_(std::make_unique<Value>(*other.value_)) {}
JsonObject& JsonObject::operator=(const JsonObject& other) {
  *value_ = *other.value_;
  return *this;
}
JsonObject::~JsonObject() = default;

JsonObject& JsonObject::text(std::string_view key, std::string_view value) {
  value_->json[std::string(key)] = std::string(value);
  return *this;
}

JsonObject& JsonObject::number(std::string_view key, long long value) {
  value_->json[std::string(key)] = value;
  return *this;
}

JsonObject& JsonObject::boolean(std::string_view key, bool value) {
  value_->json[std::string(key)] = value;
  return *this;
}

JsonObject& JsonObject::null(std::string_view key) {
  value_->json[std::string(key)] = nullptr;
  return *this;
}

JsonObject& JsonObject::strings(std::string_view key, const std::vector<std::string>& values) {
  value_->json[std::string(key)] = values;
  return *this;
}

JsonObject& JsonObject::object(std::string_view key, const JsonObject& value) {
  // The nested object is copied, so later changes to `value` do not show up here.
  value_->json[std::string(key)] = value.value_->json;
  return *this;
}

JsonObject& JsonObject::objects(std::string_view key, const std::vector<JsonObject>& values) {
  Ordered list = Ordered::array();
  for (const JsonObject& v : values) list.push_back(v.value_->json);
  value_->json[std::string(key)] = std::move(list);
  return *this;
}

std::string JsonObject::str() const {
  return Dump(value_->json);
}

std::string JsonObject::eventLine(std::string_view name) const {
  Ordered line = Ordered::object();
  line["event"] = std::string(name);
  // "event" is inserted first. A field of the object also named "event" overwrites that value, but
  // it stays in first position, because an ordered_json key keeps its place.
  for (const auto& [key, value] : value_->json.items()) line[key] = value;
  return Dump(line);
}

}  // namespace zelkor::ui
