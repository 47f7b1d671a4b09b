#pragma once
// How a desktop front end lays out a message box: the desktop's own box measures, and the
// accelerators its buttons carry.
#include <string>

namespace zelkor::ui::box_layout {

inline constexpr int kMargin = 12;
inline constexpr int kIcon = 32;
inline constexpr int kTextWidth = 480;  // wider texts wrap
inline constexpr int kButtonHeight = 23;
inline constexpr int kButtonSpacing = 8;

// The boxes show accelerators on the buttons that have them on the desktop.
inline std::string ShownCaption(const std::string& caption) {
  if (caption == "Yes" || caption == "No" || caption == "Retry" || caption == "Ignore" ||
      caption == "Abort")
    return "&" + caption;
  return caption;
}

}  // namespace zelkor::ui::box_layout
