#pragma once
// Transcript events as JSON, built with the JSON library. Fields keep the order in which they
// were added, so an event's "event" field comes first. The library stays out of this header:
// nearly every file of the form library includes it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor::ui {

// `text` as a quoted JSON string: UTF-8 kept as it is, quotes, backslashes and control
// characters escaped, bytes that are not valid UTF-8 written as U+FFFD, so the line stays valid
// JSON whatever it is given.
std::string jsonString(std::string_view text);

class JsonObject {
 public:
  JsonObject();
  JsonObject(const JsonObject& other);
  JsonObject& operator=(const JsonObject& other);
  ~JsonObject();

  JsonObject& text(std::string_view key, std::string_view value);
  JsonObject& number(std::string_view key, long long value);
  JsonObject& boolean(std::string_view key, bool value);
  JsonObject& null(std::string_view key);
  JsonObject& strings(std::string_view key, const std::vector<std::string>& values);
  JsonObject& object(std::string_view key, const JsonObject& value);
  JsonObject& objects(std::string_view key, const std::vector<JsonObject>& values);

  // One line of JSON text, by the rules of jsonString.
  std::string str() const;
  // The same object with "event": `name` in front of its fields.
  std::string eventLine(std::string_view name) const;

 private:
  struct Value;
  std::unique_ptr<Value> value_;
};

}  // namespace zelkor::ui
