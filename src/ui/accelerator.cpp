/*
 * Scans captions byte by byte, where a single "&" is a mark that disappears and "&&" stands for
 * one literal ampersand; the shown text, the accelerator key and the case-insensitive comparison
 * all rest on that rule.
 */
#include "ui/accelerator.h"

#include <cctype>

namespace zelkor::ui {

std::string stripAccelerator(std::string_view caption) {
  std::string shown;
  shown.reserve(caption.size());
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // A single "&" is dropped, even a trailing one: "Save && &Quit" shows as "Save & Quit".
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        shown += '&';
        ++i;
      }
      continue;
    }
    shown += caption[i];
  }
  return shown;
}

std::string shownText(std::string_view text, bool marksAccelerator) {
  return marksAccelerator ? stripAccelerator(text) : std::string(text);
}

std::optional<char> acceleratorKey(std::string_view caption) {
  // Stops one byte short of the end, so a final "&" marks nothing; "Fish &&&Chips" yields 'c'.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(caption[i + 1]);
    if (c >= 0x80) return std::nullopt;  // the start of a multi-byte character: no single key
    return static_cast<char>(std::tolower(c));
  }
  return std::nullopt;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace zelkor::ui
