/*
 * Keeps a progress bar's range and position consistent. A range change clamps the position into
 * the new range, and a position change notifies only when the value actually moves. Stepping wraps
 * past the maximum.
 */
#include "ui/progress_bar.h"

#include <algorithm>

namespace zelkor::ui {

ProgressBar::ProgressBar(Form& form, std::string name) : Control(form, std::move(name)) {
  resize(150, 16);
}

void ProgressBar::setRange(int min, int max) {
  if (max < min) max = min;
  min_ = min;
  max_ = max;
  position_ = std::clamp(position_, min_, max_);
  changed();
}

void ProgressBar::setPosition(int position) {
  position = std::clamp(position, min_, max_);
  if (position == position_) return;
  position_ = position;
  changed();
}

void ProgressBar::stepIt() {
  int next = position_ + step_;
  // With range 0..100, position 95 and step 10, next is 105, which wraps to 0 + 105 % 100 = 5.
  // Landing exactly on 100 does not wrap.
  if ((next > max_ || next < min_) && max_ > min_) next = min_ + (next - min_) % (max_ - min_);
  setPosition(next);
}

}  // namespace zelkor::ui
