/*
 * Draws the program's own pictures with the toolkit's drawing primitives, each at fixed offsets
 * from the corner it is given. drawPicture picks one drawing by exact, case-sensitive name and
 * returns false for any other name, so its caller can draw something else instead. Every helper
 * that widens the pen through thick sets the line style back to 0 before it returns, so later
 * drawing keeps the toolkit's default pen.
 */
#include "ui/gui/pictures.h"

#include "ui/gui/toolkit_draw.h"

namespace zelkor::ui::gui {

namespace {

const Fl_Color kNavy = fl_rgb_color(24, 44, 110);

void thick(int width) {
  fl_line_style(FL_SOLID | FL_CAP_ROUND | FL_JOIN_ROUND, width);
}

// A disc seen from above: silver with the rainbow sheen of its data side, the clear hub.
void drawDiscLogo(int x, int y) {
  // The disc spans x+20 to x+92 and y+8 to y+80 inside the 112 x 94 panel, which leaves room for
  // the navy bar at y+86.
  const int cx = x + 56, cy = y + 44, r = 36;
  fl_color(fl_rgb_color(196, 202, 214));
  fl_pie(cx - r, cy - r, 2 * r, 2 * r, 0, 360);
  const Fl_Color sheen[] = {fl_rgb_color(150, 190, 235), fl_rgb_color(190, 160, 225),
                            fl_rgb_color(235, 215, 140), fl_rgb_color(160, 215, 190)};
  thick(3);
  for (int ring = 0; ring < 4; ++ring) {
    // The ring radii run 31, 26, 21 and 16. Each ring draws two 110-degree arcs half a turn apart,
    // turned 15 degrees further than the ring before, so ring 0 covers 20 to 130 and 200 to 310.
    const int rr = r - 5 - ring * 5;
    fl_color(sheen[ring]);
    fl_arc(cx - rr, cy - rr, 2 * rr, 2 * rr, 20 + ring * 15, 130 + ring * 15);
    fl_arc(cx - rr, cy - rr, 2 * rr, 2 * rr, 200 + ring * 15, 310 + ring * 15);
  }
  fl_line_style(0);
  fl_color(fl_rgb_color(120, 126, 140));
  fl_arc(cx - r, cy - r, 2 * r, 2 * r, 0, 360);
  fl_color(fl_rgb_color(236, 238, 242));
  fl_pie(cx - 11, cy - 11, 22, 22, 0, 360);
  fl_color(fl_rgb_color(120, 126, 140));
  fl_arc(cx - 11, cy - 11, 22, 22, 0, 360);
  fl_color(FL_WHITE);
  fl_pie(cx - 5, cy - 5, 10, 10, 0, 360);
  fl_arc(cx - 5, cy - 5, 10, 10, 0, 360);
  // The same 60 x 3 navy bar sits at the same place under the first two logos.
  fl_rectf(x + 26, y + 86, 60, 3, kNavy);
}

// The drive's controller with its pins, and the new firmware going into it.
void drawChipLogo(int x, int y) {
  const int left = x + 34, top = y + 34, side = 44;
  fl_color(fl_rgb_color(150, 154, 162));
  for (int pin = 0; pin < 6; ++pin) {
    // The pin offsets run 5, 12, … 40 along the 44-pixel side. Pins go only on the left, right and
    // bottom sides, which leaves the top free for the arrow.
    const int along = 5 + pin * 7;
    fl_rectf(left - 6, top + along, 6, 3);
    fl_rectf(left + side, top + along, 6, 3);
    fl_rectf(left + along, top + side, 3, 6);
  }
  fl_rectf(left, top, side, side, fl_rgb_color(52, 56, 66));
  fl_color(fl_rgb_color(96, 102, 116));
  fl_rect(left + 3, top + 3, side - 6, side - 6);
  fl_color(FL_WHITE);
  fl_font(FL_HELVETICA_BOLD, 11);
  fl_draw("8051", left + (side - static_cast<int>(fl_width("8051"))) / 2, top + side / 2 + 4);
  // The arrow comes down into the chip between the top pins' places.
  const Fl_Color green = fl_rgb_color(40, 150, 70);
  fl_rectf(x + 53, y + 6, 6, 18, green);
  fl_color(green);
  fl_polygon(x + 46, y + 22, x + 66, y + 22, x + 56, y + 32);
  fl_rectf(x + 26, y + 86, 60, 3, kNavy);
}

// The front of a drive with its tray, light and button; its picture sits high, since the panel
// shows only the top of the third picture.
void drawDriveLogo(int x, int y) {
  const int left = x + 10, top = y + 14, width = 92, height = 30;
  fl_rectf(left, top, width, height, fl_rgb_color(222, 224, 228));
  fl_color(fl_rgb_color(120, 126, 140));
  fl_rect(left, top, width, height);
  fl_rectf(left + 8, top + 9, 62, 6, fl_rgb_color(70, 74, 84));
  fl_rectf(left + 8, top + 20, 20, 3, fl_rgb_color(150, 154, 162));
  fl_rectf(left + 78, top + 9, 6, 4, fl_rgb_color(40, 190, 80));
  fl_rectf(left + 74, top + 19, 12, 5, fl_rgb_color(150, 154, 162));
  thick(2);
  fl_color(kNavy);
  fl_begin_line();
  for (int step = 0; step <= 8; ++step)
    fl_vertex(left + step * (width / 8), top + height + 12 + ((step % 2) ? 4 : -4));
  fl_end_line();
  fl_line_style(0);
}

void drawTick(int x, int y) {
  thick(5);
  fl_color(fl_rgb_color(30, 150, 60));
  fl_begin_line();
  fl_vertex(x + 5, y + 17);
  fl_vertex(x + 13, y + 25);
  fl_vertex(x + 27, y + 7);
  fl_end_line();
  fl_line_style(0);
}

void drawCross(int x, int y) {
  thick(5);
  fl_color(fl_rgb_color(200, 30, 30));
  fl_line(x + 7, y + 7, x + 25, y + 25);
  fl_line(x + 25, y + 7, x + 7, y + 25);
  fl_line_style(0);
}

}  // namespace

bool drawPicture(std::string_view name, int x, int y) {
  if (name == "logo1") {
    drawDiscLogo(x, y);
  } else if (name == "logo2") {
    drawChipLogo(x, y);
  } else if (name == "logo3") {
    drawDriveLogo(x, y);
  } else if (name == "check") {
    drawTick(x, y);
  } else if (name == "redx") {
    drawCross(x, y);
  } else {
    return false;
  }
  return true;
}

}  // namespace zelkor::ui::gui
