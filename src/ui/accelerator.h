#pragma once
// Captions keep their "&" accelerator marks as the designer wrote them ("&Update"); "&&" is a
// literal ampersand. These helpers give what the user sees and which key presses the control.
#include <optional>
#include <string>
#include <string_view>

namespace zelkor::ui {

// The caption as displayed: marks removed, "&&" shown as "&".
std::string stripAccelerator(std::string_view caption);

// A control's text as displayed: stripped of its marks where "&" marks an accelerator, else as
// written.
std::string shownText(std::string_view text, bool marksAccelerator);

// The accelerator character, lower-cased when it is an ASCII letter, or none.
std::optional<char> acceleratorKey(std::string_view caption);

// Case-insensitive (ASCII) comparison of two texts.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace zelkor::ui
