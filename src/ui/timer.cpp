/*
 * Keeps the timer's due time in step with its settings. Construction, each interval change and
 * each enable or disable set it one interval after the application clock's current time.
 */
#include "ui/timer.h"

#include "ui/application.h"

namespace zelkor::ui {

Timer::Timer(std::string name) : name_(std::move(name)), app_(Application::current()) {
  // Without an application, the timer is neither registered nor given a due time.
  if (!app_) return;
  app_->addTimer(*this);
  restart();
}

Timer::~Timer() {
  if (app_) app_->removeTimer(*this);
}

void Timer::setInterval(unsigned milliseconds) {
  interval_ = milliseconds;
  restart();
}

void Timer::setEnabled(bool enabled) {
  enabled_ = enabled;
  restart();
}

void Timer::restart() {
  if (app_) due_ = app_->clock().now() + std::chrono::milliseconds(interval_);
}

}  // namespace zelkor::ui
