#pragma once
// A front end without a display or a user: nothing is drawn and nobody answers, so waits for
// the user are settled by the answer lines alone (or closed). For tests and services.
#include <condition_variable>
#include <mutex>

#include "ui/front_end.h"

namespace zelkor::ui {

class HeadlessFrontEnd : public FrontEnd {
 public:
  std::string_view name() const override { return "headless"; }
  void wait(std::optional<std::chrono::steady_clock::time_point> realDeadline) override;
  void wake() override;
  bool canAskUser() const override { return false; }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool signalled_ = false;
};

}  // namespace zelkor::ui
