#pragma once
// Trimming of the single-byte texts that drives report and the block stores.
#include <string_view>

namespace zelkor::image {

// Without leading and trailing blanks (spaces).
constexpr std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Without leading and trailing blanks and control characters (every byte up to 0x20).
constexpr std::string_view TrimBlanksAndControls(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace zelkor::image
