/*
 * Finds a control's client-area place by summing offsets up its parent chain, and trims its size
 * to each ancestor's interior.
 */
#include "ui/control_geometry.h"

#include <algorithm>

#include "ui/control.h"

namespace zelkor::ui {

void AbsolutePlace(const Control& control, int& x, int& y) {
  x = control.left();
  y = control.top();
  for (const Control* p = control.parent(); p; p = p->parent()) {
    x += p->left();
    y += p->top();
  }
}

void ClipToParents(const Control& control, int x, int y, int& width, int& height) {
  for (const Control* p = control.parent(); p; p = p->parent()) {
    int px = 0, py = 0;
    AbsolutePlace(*p, px, py);
    // E.g. a parent at x 10, 100 wide, lets a control at x 50 be at most 59 wide.
    width = std::min(width, px + p->width() - 1 - x);
    height = std::min(height, py + p->height() - 1 - y);
  }
}

}  // namespace zelkor::ui
