#pragma once
// A progress bar with the common control's rules: the position stays within the range, and a
// step past the maximum wraps around to the start.
#include "ui/control.h"

namespace zelkor::ui {

class ProgressBar : public Control {
 public:
  ProgressBar(Form& form, std::string name);

  std::string_view kind() const override { return "progressbar"; }

  int min() const { return min_; }
  int max() const { return max_; }
  int position() const { return position_; }
  int step() const { return step_; }
  bool smooth() const { return smooth_; }
  void setMin(int v) { setRange(v, max_); }
  void setMax(int v) { setRange(min_, v); }
  void setRange(int min, int max);
  void setPosition(int position);
  void setStep(int step) { step_ = step; }
  void setSmooth(bool on) { smooth_ = on; }
  // Advances by the step, wrapping past the maximum.
  void stepIt();
  void stepBy(int delta) { setPosition(position_ + delta); }

 private:
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int step_ = 10;
  bool smooth_ = false;
};

}  // namespace zelkor::ui
