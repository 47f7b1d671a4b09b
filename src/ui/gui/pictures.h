#pragma once
// The program's own pictures, drawn in code: the wizard's three logo panels (112 x 94) and its
// result marks, the success tick and the failure cross (32 x 32).
#include <string_view>

namespace zelkor::ui::gui {

// Draws the picture named `name` with its top left corner at (x, y); false for a name that is
// not one of these pictures.
bool drawPicture(std::string_view name, int x, int y);

}  // namespace zelkor::ui::gui
