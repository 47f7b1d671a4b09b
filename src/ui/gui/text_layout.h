#pragma once
// How a text falls into lines on the screen, for measuring and drawing alike (so a label sized by
// its measured text shows all of it): lines break at "\r\n", "\n" and "\r", as the forms' texts
// use all three, and a wrapped text breaks at blanks and between East Asian characters, never
// before a closing punctuation mark, and never leaves one East Asian character alone with its
// closing marks on a paragraph's last line.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor::ui::gui {

// Width in pixels of a piece of one line.
using MeasureLine = std::function<int(std::string_view)>;

// The lines of `text`; wrapped to `wrapWidth` when given. A word wider than the width keeps its
// own line rather than being cut.
std::vector<std::string> layoutLines(std::string_view text, std::optional<int> wrapWidth,
                                     const MeasureLine& width);

}  // namespace zelkor::ui::gui
