#pragma once
// The terminal front end: prints forms, boxes and dialogs as UTF-8 text and reads the user's
// choices as lines from the keyboard, without ever blocking the message loop on the keyboard:
// the wait polls the input together with the loop's wake-ups, so timers keep firing while a
// box waits for an answer. The status line shows the status text with the percentage of its
// window's progress bar once the bar has moved ("   ... Programming ..... 42 %"); an empty
// status shows nothing.
#include <optional>
#include <ostream>
#include <string>

#include "ui/front_end.h"
#include "ui/input_waiter.h"

namespace zelkor::ui {

class TextFrontEnd : public FrontEnd {
 public:
  // Reads `inputFd` only when `keyboard` says so; by default when it is a terminal. On a
  // terminal `out`, status lines overwrite each other instead of scrolling.
  TextFrontEnd(int inputFd, std::ostream& out, std::optional<bool> keyboard = std::nullopt,
               bool terminalOutput = false);
  ~TextFrontEnd() override;
  TextFrontEnd(const TextFrontEnd&) = delete;
  TextFrontEnd& operator=(const TextFrontEnd&) = delete;

  std::string_view name() const override { return "text"; }
  void wait(std::optional<std::chrono::steady_clock::time_point> realDeadline) override;
  void wake() override;
  bool canAskUser() const override { return keyboard_ && !inputEnded_; }

  void formShown(const Form& form) override;
  void boxShown(const MessageBox& box) override;
  void boxClosed(const MessageBox& box) override;
  void formChanged(const Form& form) override;
  void formHidden(const Form& form) override {
    if (&form == lastPrinted_) lastPrinted_ = nullptr;
  }
  void statusChanged(const Form& form, std::string_view text) override;
  void ask(const Prompt& prompt) override;
  void answerRejected(std::string_view line, std::string_view reason) override;

 private:
  void readInput();
  void printForm(const Form& form);
  // Ends an overwritable status line before anything else is printed.
  void endStatusLine();
  // Shows the status text and its window's progress, unless that is what was shown last.
  void showStatus(const Form& form);

  std::ostream& out_;
  bool keyboard_;
  bool terminalOutput_;
  std::string lineEraser_;  // back to the line's start, the line cleared
  bool inputEnded_ = false;
  bool statusLineOpen_ = false;
  std::string statusText_;
  const Form* statusForm_ = nullptr;  // the window whose label is the status line
  std::string statusShown_;           // the status line as last printed
  std::string prompt_;                // the question being asked, empty when none
  const Form* lastPrinted_ = nullptr;
  bool changedSincePrint_ = false;
  std::string pending_;
  InputWaiter waiter_;
};

}  // namespace zelkor::ui
