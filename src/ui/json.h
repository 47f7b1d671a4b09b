#pragma once
// Just enough JSON for the transcript: one flat object per event, with strings, numbers,
// booleans, lists of strings and nested values given as JSON text.
#include <string>
#include <string_view>
#include <vector>

namespace zelkor::ui {

// `text` as a quoted JSON string. Control characters, quotes and backslashes are escaped; bytes
// that are not valid UTF-8 become U+FFFD, so the line stays valid JSON whatever it is given.
std::string jsonString(std::string_view text);

class JsonObject {
 public:
  JsonObject& text(std::string_view key, std::string_view value);
  JsonObject& number(std::string_view key, long long value);
  JsonObject& boolean(std::string_view key, bool value);
  JsonObject& null(std::string_view key);
  JsonObject& strings(std::string_view key, const std::vector<std::string>& values);
  // `json` must already be valid JSON (an object or a list built with these helpers).
  JsonObject& raw(std::string_view key, std::string_view json);

  std::string str() const { return body_ + "}"; }

 private:
  void key(std::string_view k);
  std::string body_ = "{";
};

// A JSON list of already-encoded values.
std::string jsonList(const std::vector<std::string>& encoded);

}  // namespace zelkor::ui
