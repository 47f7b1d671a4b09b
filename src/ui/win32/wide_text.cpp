/*
 * Converts text between the program's UTF-8 and the UTF-16 that wide Windows calls take, and
 * rewrites line breaks in the form edit controls expect.
 */
#include "ui/win32/wide_text.h"

#include <windows.h>

namespace zelkor::ui::win32 {

std::wstring widen(std::string_view utf8) {
  // The conversion calls fail on a zero length, so empty input returns early.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // The first call only measures the output length; the second call fills it. Because the size is
  // given explicitly, no terminating null is counted.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::string withCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // A "\r\n" pair is consumed as one break, so "a\r\nb\rc\n" becomes "a\r\nb\r\nc\r\n".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace zelkor::ui::win32
