#pragma once
// A timer whose OnTimer runs on the user-interface thread, between messages. The interval is
// machine time, so a scaled clock makes long intervals pass quickly. Like the designer's timer
// it starts enabled with 1000 ms, and it only runs with a handler and a nonzero interval.
#include <chrono>
#include <cstdint>
#include <string>

#include "ui/object.h"

namespace zelkor::ui {

class Application;

class Timer : public Object {
 public:
  // Registers with the current application; without one the timer never fires.
  explicit Timer(std::string name = {});
  ~Timer() override;

  const std::string& name() const { return name_; }
  // Milliseconds of machine time between ticks; changing it restarts the count.
  unsigned interval() const { return interval_; }
  void setInterval(unsigned milliseconds);
  bool enabled() const { return enabled_; }
  // Enabling (again) starts a full interval from now.
  void setEnabled(bool enabled);
  // Enabled, with an interval and a handler: it will tick.
  bool running() const { return enabled_ && interval_ > 0 && static_cast<bool>(onTimer); }

  NotifyEvent onTimer;

 private:
  friend class Application;
  void restart();

  std::string name_;
  Application* app_;
  std::uint64_t id_ = 0;
  unsigned interval_ = 1000;
  bool enabled_ = true;
  bool firing_ = false;
  std::chrono::nanoseconds due_{};
  std::uint64_t lastTick_ = 0;  // the application's tick count when it last fired
};

}  // namespace zelkor::ui
