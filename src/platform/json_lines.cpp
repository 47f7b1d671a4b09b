#include "platform/json_lines.h"

#include <cstdio>
#include <cstdlib>

namespace zelkor::platform::json {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Keys may repeat, and the later value replaces the earlier one. Values do not nest: a '{'
  // reaches the number case in value() and is refused.
  std::optional<Object> object() {
    Object result;
    skip();
    if (!take('{')) return std::nullopt;
    skip();
    if (take('}')) return finish(std::move(result));
    for (;;) {
      skip();
      auto key = string();
      skip();
      if (!key || !take(':')) return std::nullopt;
      skip();
      auto v = value();
      if (!v) return std::nullopt;
      result.insert_or_assign(*key, std::move(*v));
      skip();
      if (take('}')) return finish(std::move(result));
      if (!take(',')) return std::nullopt;
    }
  }

 private:
  // The object must end the line, with only blanks after its closing brace, so "{}x" is refused.
  std::optional<Object> finish(Object result) {
    skip();
    if (at_ != text_.size()) return std::nullopt;
    return result;
  }
  void skip() {
    // A newline is not a blank here, so a line that still ends in its newline fails in finish.
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  std::optional<Value> value() {
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c == '"') {
      auto s = string();
      if (!s) return std::nullopt;
      return Value(std::move(*s));
    }
    if (c == '[') {
      ++at_;
      std::vector<std::string> items;
      skip();
      if (take(']')) return Value(std::move(items));
      for (;;) {
        skip();
        auto s = string();
        if (!s) return std::nullopt;
        items.push_back(std::move(*s));
        skip();
        if (take(']')) return Value(std::move(items));
        if (!take(',')) return std::nullopt;
      }
    }
    if (literal("true")) return Value(true);
    if (literal("false")) return Value(false);
    if (literal("null")) return Value(nullptr);
    // strtod needs a terminated string, so up to 40 characters are copied. For "12.5}" it consumes
    // 4, and the cursor moves past exactly those.
    const std::string rest(text_.substr(at_, 40));
    char* end = nullptr;
    const double number = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str()) return std::nullopt;
    at_ += static_cast<std::size_t>(end - rest.c_str());
    return Value(number);
  }
  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) return std::nullopt;
          const std::string digits(text_.substr(at_, 4));
          char* end = nullptr;
          const long code = std::strtol(digits.c_str(), &end, 16);
          if (end != digits.c_str() + 4 || code > 0xFF) return std::nullopt;  // bytes only
          out += static_cast<char>(code);
          at_ += 4;
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // Reaching the end of the text without a closing quote leaves the string unfinished, which
    // fails the whole line.
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Object> ParseLine(std::string_view line) {
  return Parser(line).object();
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b > 0x7E) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // The high nibble comes first: 0xA7 gives "a7".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Each pair of characters makes one byte, the first giving the high nibble: "0aF3" gives 0x0A,
  // 0xF3. Either case is accepted, and any other character refuses the whole text.
  std::vector<std::uint8_t> out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = digit(text[2 * i]);
    const int lo = digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

std::string GetString(const Object& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return {};
  // A member of another type reads as if it were missing, so a number stored under this key gives
  // the empty string.
  if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  return {};
}

double GetNumber(const Object& object, std::string_view key, double fallback) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (const auto* d = std::get_if<double>(&it->second)) return *d;
  return fallback;
}

bool GetBool(const Object& object, std::string_view key, bool fallback) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (const auto* b = std::get_if<bool>(&it->second)) return *b;
  return fallback;
}

}  // namespace zelkor::platform::json
