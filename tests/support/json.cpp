#include "tests/support/json.h"

#include <cstdlib>

namespace zelkor::testing {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  Json document() {
    Json j = value();
    space();
    if (i_ != s_.size()) fail("trailing text");
    return j;
  }

 private:
  [[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error("bad JSON at " + std::to_string(i_) + ": " + why);
  }
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }
  bool take(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  Json value() {
    space();
    if (i_ >= s_.size()) fail("end of text");
    Json j;
    const char c = s_[i_];
    if (c == '{') {
      j.type = Json::Type::Object;
      ++i_;
      space();
      if (take("}")) return j;
      do {
        space();
        const std::string key = str();
        space();
        if (!take(":")) fail("expected :");
        if (j.object.count(key)) fail("duplicate key " + key);
        j.object[key] = value();
        space();
      } while (take(","));
      if (!take("}")) fail("expected }");
    } else if (c == '[') {
      j.type = Json::Type::Array;
      ++i_;
      space();
      if (take("]")) return j;
      do j.array.push_back(value());
      while ((space(), take(",")));
      if (!take("]")) fail("expected ]");
    } else if (c == '"') {
      j.type = Json::Type::String;
      j.string = str();
    } else if (take("true")) {
      j.type = Json::Type::Bool;
      j.boolean = true;
    } else if (take("false")) {
      j.type = Json::Type::Bool;
    } else if (take("null")) {
    } else {
      j.type = Json::Type::Number;
      const char* begin = s_.data() + i_;
      char* end = nullptr;
      j.number = std::strtod(begin, &end);
      if (end == begin) fail("unexpected character");
      i_ += static_cast<std::size_t>(end - begin);
    }
    return j;
  }
  unsigned hex4() {
    if (i_ + 4 > s_.size()) fail("short escape");
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s_[i_++];
      v = v * 16 + static_cast<unsigned>(h >= 'a'   ? h - 'a' + 10
                                         : h >= 'A' ? h - 'A' + 10
                                                    : h - '0');
    }
    return v;
  }
  static void utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  std::string str() {
    if (!take("\"")) fail("expected string");
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) fail("unterminated string");
      const char c = s_[i_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) fail("raw control character in string");
      if (c != '\\') {
        out += c;
        continue;
      }
      const char e = s_[i_++];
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
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && take("\\u"))
            cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4() - 0xDC00);
          utf8(out, cp);
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

Json parseJson(std::string_view text) {
  return Reader(text).document();
}

}  // namespace zelkor::testing
