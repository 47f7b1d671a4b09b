#pragma once
// The small JSON subset of the drive-traffic recordings: one flat object per line whose values
// are strings, numbers, booleans, null or arrays of strings.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zelkor::platform::json {

using Value = std::variant<std::nullptr_t, bool, double, std::string, std::vector<std::string>>;
using Object = std::map<std::string, Value, std::less<>>;

// No value when the line is not such an object.
std::optional<Object> ParseLine(std::string_view line);

// A JSON string literal for `text` (bytes above 0x7E written as \u00XX, so any byte survives).
std::string Quote(std::string_view text);

std::string Hex(std::span<const std::uint8_t> bytes);
// No value when `text` is not an even number of hex digits.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text);

// Accessors that tolerate a missing or mistyped member.
std::string GetString(const Object& object, std::string_view key);
double GetNumber(const Object& object, std::string_view key, double fallback = 0.0);
bool GetBool(const Object& object, std::string_view key, bool fallback = false);

}  // namespace zelkor::platform::json
