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

// Applies the hints to a shown window.
void applyHints(Fl_Window& window, const WindowHints& hints);

}  // namespace zelkor::ui::gui
