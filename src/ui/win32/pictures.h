#pragma once
// The pictures the forms name, drawn with GDI: the wizard's three logo panels (112 x 94), its
// result marks (the success tick and the failure cross, 32 x 32), and the message boxes' icons
// ("warning", "error", "information", "question"), which are the system's own.
#include <string_view>

#include "ui/message_box.h"

struct HDC__;

namespace zelkor::ui::win32 {

// Draws the picture named `name` with its top left corner at (x, y), or centred in a `width` x
// `height` area when `center`; false for a name that is no picture.
bool drawPicture(HDC__* dc, std::string_view name, int x, int y, int width, int height,
                 bool center);

// The system icon for a box type (IDI_WARNING...), 32 x 32 at (x, y); nothing for None.
void drawBoxIcon(HDC__* dc, BoxType type, int x, int y);

// The icon a picture name stands for, or None.
BoxType iconOfPicture(std::string_view picture);

}  // namespace zelkor::ui::win32
