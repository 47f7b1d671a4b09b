#pragma once
// The pieces of a text that every way of measuring it agrees on: its hard lines ("\n", "\r"
// or "\r\n" end one) and which characters are East Asian wide.
#include <string_view>
#include <vector>

namespace zelkor::ui {

std::vector<std::string_view> splitLines(std::string_view text);

bool isWideCharacter(char32_t cp);

}  // namespace zelkor::ui
