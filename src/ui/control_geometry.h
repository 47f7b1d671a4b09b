#pragma once
// Where a control lies in its form's client area, as both desktop front ends place it.
namespace zelkor::ui {

class Control;

// A control's place in the client area: controls on a panel or group box sit relative to it.
void AbsolutePlace(const Control& control, int& x, int& y);

// Controls on a panel or group box show only what lies inside its border: `width` and `height`
// of a control at `x`, `y` are cut to that.
void ClipToParents(const Control& control, int x, int y, int& width, int& height);

}  // namespace zelkor::ui
