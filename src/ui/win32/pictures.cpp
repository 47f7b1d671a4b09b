/*
 * Draws named pictures with plain GDI calls: three fixed-size logo panels, two 32 x 32 result
 * marks, and the four system icons found by name. drawPicture picks the drawing by name; when
 * centring, only the marks and the icons move to the middle of the given area, and the logos
 * always start at (x, y). Each outlined or filled shape gets a fresh pen and brush through the
 * Tools guard, which puts back the previously selected objects and deletes its own when it goes
 * out of scope.
 */
#include "ui/win32/pictures.h"

#include <windows.h>

#include <optional>

#include "ui/accelerator.h"

namespace zelkor::ui::win32 {

namespace {

constexpr COLORREF kNavy = RGB(24, 44, 110);

// FillRect leaves out the right and bottom edges, so exactly width by height pixels are painted;
// the brush is never selected, so it can be deleted at once.
void fill(HDC dc, int x, int y, int width, int height, COLORREF color) {
  const RECT r{x, y, x + width, y + height};
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Selects a pen and a brush for the shapes drawn until the guard goes.
class Tools {
 public:
  // Members initialise in declaration order, so pen_ and brush_ exist before the SelectObject
  // calls that fill oldPen_ and oldBrush_. Without `inside`, the stock null brush leaves shapes
  // hollow, and ownBrush_ stays false so that the stock brush is never deleted.
  Tools(HDC dc, COLORREF line, int width, std::optional<COLORREF> inside)
      : dc_(dc),
        pen_(CreatePen(PS_SOLID, width, line)),
        brush_(inside ? CreateSolidBrush(*inside)
                      : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))),
        ownBrush_(inside.has_value()),
        oldPen_(SelectObject(dc, pen_)),
        oldBrush_(SelectObject(dc, brush_)) {}
  // The old objects go back in before deleting, because an object still selected into a DC must
  // not be deleted.
  ~Tools() {
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    DeleteObject(pen_);
    if (ownBrush_) DeleteObject(brush_);
  }
  // Copies are barred so that no two guards restore or delete the same objects.
  Tools(const Tools&) = delete;
  Tools& operator=(const Tools&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HBRUSH brush_;
  bool ownBrush_;
  HGDIOBJ oldPen_;
  HGDIOBJ oldBrush_;
};

void disc(HDC dc, int cx, int cy, int r, COLORREF line, std::optional<COLORREF> inside) {
  Tools tools(dc, line, 1, inside);
  // Ellipse leaves out the right and bottom edge of its box, hence the +1: with r = 36 the disc
  // covers cx-36 to cx+36 inclusive, 73 pixels across.
  Ellipse(dc, cx - r, cy - r, cx + r + 1, cy + r + 1);
}

void polyline(HDC dc, COLORREF color, int width, std::initializer_list<POINT> points) {
  Tools tools(dc, color, width, std::nullopt);
  Polyline(dc, points.begin(), static_cast<int>(points.size()));
}

// A disc seen from above: silver with the rainbow sheen of its data side, the clear hub.
void drawDiscLogo(HDC dc, int x, int y) {
  // cx = x + 56 is the middle of a 112-pixel-wide panel.
  const int cx = x + 56, cy = y + 44, r = 36;
  disc(dc, cx, cy, r, RGB(120, 126, 140), RGB(196, 202, 214));
  const COLORREF sheen[] = {RGB(150, 190, 235), RGB(190, 160, 225), RGB(235, 215, 140),
                            RGB(160, 215, 190)};
  for (int ring = 0; ring < 4; ++ring) {
    // With r = 36 the ring radii are 31, 26, 21 and 16, inside the rim and outside the 11-pixel
    // hub drawn afterwards.
    const int rr = r - 5 - ring * 5;
    Tools tools(dc, sheen[ring], 3, std::nullopt);
    // Arcs run counter-clockwise from the start point to the end point, so this one goes from
    // right to upper left across the top, and the next goes from left to lower right across the
    // bottom.
    Arc(dc, cx - rr, cy - rr, cx + rr, cy + rr, cx + rr, cy - rr / 3, cx - rr / 2, cy - rr);
    Arc(dc, cx - rr, cy - rr, cx + rr, cy + rr, cx - rr, cy + rr / 3, cx + rr / 2, cy + rr);
  }
  disc(dc, cx, cy, 11, RGB(120, 126, 140), RGB(236, 238, 242));
  disc(dc, cx, cy, 5, RGB(255, 255, 255), RGB(255, 255, 255));
  // The same navy bar closes the disc and chip logos at y + 86.
  fill(dc, x + 26, y + 86, 60, 3, kNavy);
}

// The drive's controller with its pins, and the new firmware going into it.
void drawChipLogo(HDC dc, int x, int y) {
  const int left = x + 34, top = y + 34, side = 44;
  for (int pin = 0; pin < 6; ++pin) {
    // along runs 5, 12, 19, 26, 33, 40; a 3-pixel pin at 40 ends at 43, inside the 44-pixel side.
    // The top has no pins, which leaves room for the arrow.
    const int along = 5 + pin * 7;
    fill(dc, left - 6, top + along, 6, 3, RGB(150, 154, 162));
    fill(dc, left + side, top + along, 6, 3, RGB(150, 154, 162));
    fill(dc, left + along, top + side, 3, 6, RGB(150, 154, 162));
  }
  fill(dc, left, top, side, side, RGB(52, 56, 66));
  {
    Tools tools(dc, RGB(96, 102, 116), 1, std::nullopt);
    Rectangle(dc, left + 3, top + 3, left + side - 3, top + side - 3);
  }
  // A negative height asks for a character height of 11 pixels rather than a cell height.
  HFONT font =
      CreateFontW(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT area{left, top, left + side, top + side};
  DrawTextW(dc, L"8051", 4, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The old font goes back in before the new one is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  // The arrow comes down into the chip between the top pins' places.
  const COLORREF green = RGB(40, 150, 70);
  // The 6-pixel shaft spans x+53 to x+59 around the middle x+56, and the head's tip at y+32 stops
  // just above the chip's top at y+34.
  fill(dc, x + 53, y + 6, 6, 18, green);
  {
    Tools tools(dc, green, 1, green);
    const POINT head[] = {{x + 46, y + 22}, {x + 66, y + 22}, {x + 56, y + 32}};
    Polygon(dc, head, 3);
  }
  fill(dc, x + 26, y + 86, 60, 3, kNavy);
}

// The front of a drive with its tray, light and button; its picture sits high, since the panel
// shows only the top of the third picture.
void drawDriveLogo(HDC dc, int x, int y) {
  const int left = x + 10, top = y + 14, width = 92, height = 30;
  {
    Tools tools(dc, RGB(120, 126, 140), 1, RGB(222, 224, 228));
    Rectangle(dc, left, top, left + width, top + height);
  }
  fill(dc, left + 8, top + 9, 62, 6, RGB(70, 74, 84));
  fill(dc, left + 8, top + 20, 20, 3, RGB(150, 154, 162));
  fill(dc, left + 78, top + 9, 6, 4, RGB(40, 190, 80));
  fill(dc, left + 74, top + 19, 12, 5, RGB(150, 154, 162));
  POINT wave[9];
  // width / 8 is 11 by integer division, so the nine points span 88 of the 92 pixels, alternating
  // 4 pixels above and below y + 56.
  for (int step = 0; step <= 8; ++step)
    wave[step] = {left + step * (width / 8), top + height + 12 + ((step % 2) ? 4 : -4)};
  // This guard lasts to the end of the function, which covers the Polyline call.
  Tools tools(dc, kNavy, 2, std::nullopt);
  Polyline(dc, wave, 9);
}

void drawTick(HDC dc, int x, int y) {
  polyline(dc, RGB(30, 150, 60), 5, {{x + 5, y + 17}, {x + 13, y + 25}, {x + 27, y + 7}});
}

void drawCross(HDC dc, int x, int y) {
  polyline(dc, RGB(200, 30, 30), 5, {{x + 7, y + 7}, {x + 25, y + 25}});
  polyline(dc, RGB(200, 30, 30), 5, {{x + 25, y + 7}, {x + 7, y + 25}});
}

}  // namespace

// Only these four names, in any letter case, map to an icon; every other name gives None.
BoxType iconOfPicture(std::string_view picture) {
  if (equalsIgnoringCase(picture, "warning")) return BoxType::Warning;
  if (equalsIgnoringCase(picture, "error")) return BoxType::Error;
  if (equalsIgnoringCase(picture, "information")) return BoxType::Information;
  if (equalsIgnoringCase(picture, "question")) return BoxType::Question;
  return BoxType::None;
}

void drawBoxIcon(HDC__* dc, BoxType type, int x, int y) {
  // None returns before LoadIconW is reached.
  LPCWSTR id = nullptr;
  switch (type) {
    case BoxType::Warning:
      id = MAKEINTRESOURCEW(32515);  // IDI_WARNING
      break;
    case BoxType::Error:
      id = MAKEINTRESOURCEW(32513);  // IDI_ERROR
      break;
    case BoxType::Information:
      id = MAKEINTRESOURCEW(32516);  // IDI_INFORMATION
      break;
    case BoxType::Question:
      id = MAKEINTRESOURCEW(32514);  // IDI_QUESTION
      break;
    case BoxType::None:
      return;
  }
  // Shared system icons: never destroyed.
  if (HICON icon = LoadIconW(nullptr, id))
    DrawIconEx(dc, x, y, icon, 32, 32, 0, nullptr, DI_NORMAL);
}

bool drawPicture(HDC__* dc, std::string_view name, int x, int y, int width, int height,
                 bool center) {
  // Only the marks have a known size to centre here; icons compute their own centred position
  // below, and logos are never moved.
  const bool mark = name == "check" || name == "redx";
  const int side = mark ? 32 : 0;
  // For example, x = 10 and width = 200 put a mark at 10 + (200 - 32) / 2 = 94.
  const int left = center && mark ? x + (width - side) / 2 : x;
  const int top = center && mark ? y + (height - side) / 2 : y;
  if (name == "logo1") {
    drawDiscLogo(dc, x, y);
  } else if (name == "logo2") {
    drawChipLogo(dc, x, y);
  } else if (name == "logo3") {
    drawDriveLogo(dc, x, y);
  } else if (name == "check") {
    drawTick(dc, left, top);
  } else if (name == "redx") {
    drawCross(dc, left, top);
  } else if (const BoxType icon = iconOfPicture(name); icon != BoxType::None) {
    drawBoxIcon(dc, icon, center ? x + (width - 32) / 2 : x, center ? y + (height - 32) / 2 : y);
  } else {
    // An unknown name draws nothing.
    return false;
  }
  return true;
}

}  // namespace zelkor::ui::win32
