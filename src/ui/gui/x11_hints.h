#pragma once
// What the toolkit does not say to the window manager itself: which title-bar buttons a window
// has, that it stays on top, that it is a dialog of another window. Set through the window
// manager conventions (Motif hints, extended window-manager states); a desktop without a window
// manager simply keeps the properties.
class Fl_Window;

namespace zelkor::ui::gui {

struct WindowHints {
  bool titleBar = true;
  bool closeButton = true;
  bool minimizeButton = true;
  bool maximizeButton = true;
  bool resizable = false;
  bool topMost = false;
  bool dialog = false;
  const Fl_Window* owner = nullptr;  // a dialog's owner window, for the window manager
  bool operator==(const WindowHints&) const = default;
};

// Looks up what the hints need from the display, before any window is shown.
void prepareHints();

// Applies the hints to a window the toolkit has just shown; window managers take them up as
// they change.
void applyHints(Fl_Window& window, const WindowHints& hints);

}  // namespace zelkor::ui::gui
