#include "tests/support/json.h"

namespace zelkor::testing {

class Json::Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Json parseDocument() {
    Json value = parseValue();
    skipSpace();
    if (pos_ != text_.size()) fail("trailing characters");
    return value;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error(std::string("JSON: ") + what + " at offset " + std::to_string(pos_));
  }
  void skipSpace() {
    while (pos_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[pos_]) != std::string_view::npos)
      ++pos_;
  }
  char peek() {
    skipSpace();
    if (pos_ >= text_.size()) fail("unexpected end");
    return text_[pos_];
  }
  void expect(char c) {
    if (peek() != c) fail("unexpected character");
    ++pos_;
  }
  bool consume(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  Json parseValue() {
    Json json;
    const char c = peek();
    if (c == '{') {
      ++pos_;
      Object object;
      if (peek() != '}') {
        do {
          std::string key = parseString();
          expect(':');
          object.emplace(std::move(key), parseValue());
        } while (peek() == ',' && ++pos_);
      }
      expect('}');
      json.value_ = std::move(object);
    } else if (c == '[') {
      ++pos_;
      Array array;
      if (peek() != ']') {
        do {
          array.push_back(parseValue());
        } while (peek() == ',' && ++pos_);
      }
      expect(']');
      json.value_ = std::move(array);
    } else if (c == '"') {
      json.value_ = parseString();
    } else if (consume("true")) {
      json.value_ = true;
    } else if (consume("false")) {
      json.value_ = false;
    } else if (consume("null")) {
    } else {
      std::size_t used = 0;
      const std::string rest(text_.substr(pos_, 40));
      try {
        json.value_ = std::stod(rest, &used);
      } catch (const std::exception&) {
        fail("bad value");
      }
      pos_ += used;
    }
    return json;
  }

  static void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::uint32_t parseHex4() {
    if (pos_ + 4 > text_.size()) fail("short escape");
    const std::uint32_t value = std::stoul(std::string(text_.substr(pos_, 4)), nullptr, 16);
    pos_ += 4;
    return value;
  }

  std::string parseString() {
    expect('"');
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) fail("unterminated string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) fail("unterminated escape");
      const char e = text_[pos_++];
      switch (e) {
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
          std::uint32_t cp = parseHex4();
          if (cp >= 0xD800 && cp < 0xDC00 && consume("\\u")) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (parseHex4() - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          out += e;
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

Json Json::Parse(std::string_view text) {
  return Parser(text).parseDocument();
}

const Json& Json::operator[](const std::string& key) const {
  static const Json null;
  if (!isObject()) return null;
  const auto it = object().find(key);
  return it == object().end() ? null : it->second;
}

}  // namespace zelkor::testing
