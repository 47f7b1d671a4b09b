#pragma once
// Texts are UTF-8 inside the program; the window system's W functions take UTF-16.
#include <string>
#include <string_view>

namespace zelkor::ui::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// A text with every line break ("\n", "\r" or "\r\n") as "\r\n", as edit controls need it.
std::string withCrLf(std::string_view text);

}  // namespace zelkor::ui::win32
