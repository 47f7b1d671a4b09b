/*
 * Converts text between character encodings and returns nothing unless every character converts
 * exactly. On Windows a few encoding names map to code page numbers and the text passes through
 * UTF-16; elsewhere one iconv call converts it directly.
 */
#include "tests/support/code_page.h"

#ifdef _WIN32
#include <windows.h>

#include <cstring>
#else
#include <iconv.h>
#endif

namespace zelkor::testing {

#ifdef _WIN32

namespace {

// Only these three names are known; any other gives 0, which makes the conversion return nothing.
UINT CodePageNumber(const char* name) {
  if (std::strcmp(name, "UTF-8") == 0) return CP_UTF8;
  if (std::strcmp(name, "BIG5") == 0) return 950;
  if (std::strcmp(name, "SHIFT_JIS") == 0) return 932;
  return 0;
}

}  // namespace

std::optional<std::string> ConvertCodePage(const std::string& text, const char* to,
                                           const char* from) {
  const UINT source = CodePageNumber(from), target = CodePageNumber(to);
  if (source == 0 || target == 0) return std::nullopt;
  // An empty text needs no conversion, and the conversion call would fail on a zero length.
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  // Each input byte yields at most one UTF-16 unit, so the input length is enough room.
  std::wstring wide(text.size(), L'\0');
  const int units =
      MultiByteToWideChar(source, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), length);
  if (units <= 0) return std::nullopt;
  // Four bytes per UTF-16 unit covers the longest output.
  std::string out(static_cast<std::size_t>(units) * 4, '\0');
  BOOL approximated = FALSE;
  // Nothing may be approximated: no best-fit look-alikes, no default character.
  const int bytes = WideCharToMultiByte(
      target, target == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), units, out.data(),
      static_cast<int>(out.size()), nullptr, target == CP_UTF8 ? nullptr : &approximated);
  if (bytes <= 0 || approximated) return std::nullopt;
  out.resize(static_cast<std::size_t>(bytes));
  return out;
}

#else

std::optional<std::string> ConvertCodePage(const std::string& text, const char* to,
                                           const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // iconv takes non-const input pointers, so it works on a copy.
  std::string in = text;
  // Four bytes per input byte, plus a margin, bounds the output.
  std::string out(in.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  std::optional<std::string> result;
  // Nothing may be approximated: glibc counts irreversible conversions in the result.
  if (done == 0 && inLeft == 0) result = out.substr(0, out.size() - outLeft);
  iconv_close(cd);
  return result;
}

#endif

}  // namespace zelkor::testing
