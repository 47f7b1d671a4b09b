#pragma once
// The native Windows front end: every form and message box in a window of its own, drawn with
// the system's standard controls. The application's blocking wait runs the message loop, which
// passes keys through the dialog manager; workers wake it without blocking; each click, pick or
// key becomes an answer line for the window the program is asking, exactly as an answers file
// would put it, so the transcript records a desktop run like any other.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ui/front_end.h"
#include "ui/win32/gdi_resources.h"
#include "ui/window_answers.h"

struct HWND__;

namespace zelkor::ui {
class Control;
}

namespace zelkor::ui::win32 {

class BoxWindow;
class DialogWindow;
class FormWindow;

class Win32FrontEnd final : public FrontEnd {
 public:
  // Null (with a note on `notes`) when no window can be made here.
  static std::unique_ptr<Win32FrontEnd> open(std::ostream& notes);
  ~Win32FrontEnd() override;

  std::string_view name() const override { return "gui"; }
  void wait(std::optional<std::chrono::steady_clock::time_point> realDeadline) override;
  void wake() override;
  bool canAskUser() const override { return true; }

  void formShown(const Form& form) override;
  void formHidden(const Form& form) override;
  void formChanged(const Form& form) override;
  void boxShown(const MessageBox& box) override;
  void boxClosed(const MessageBox& box) override;
  void ask(const Prompt& prompt) override;
  void answerRejected(std::string_view line, std::string_view reason) override;

  TextExtent measureText(const Font& font, std::string_view text) const override;
  TextExtent measureWrapped(const Font& font, std::string_view text, int width) const override;
  TextExtent screenSize() const override;

  // The window showing a form or a box, or null; for tests.
  HWND__* windowOf(const Form& form) const;
  HWND__* windowOf(const MessageBox& box) const;
  HWND__* windowOf(const Form& form, const Control& control) const;
  // Delivers the messages already queued, as the loop does; for tests.
  void pump();

 private:
  Win32FrontEnd(void* event);
  void userAction(const void* window, std::string line);
  void syncChanged();
  const void* windowOfPrompt(const Prompt& prompt) const;
  void forget(const void* window);
  // Windows behind the newest modal one take no input; the others do.
  void applyModality();
  // The window the next one belongs to: the newest shown.
  HWND__* newestWindow() const;

  mutable GdiResources gdi_;
  std::map<const Form*, std::unique_ptr<FormWindow>> forms_;
  std::map<const MessageBox*, std::unique_ptr<BoxWindow>> boxes_;
  // Shown windows, oldest first, and whether each is modal.
  std::vector<std::pair<DialogWindow*, bool>> shown_;
  std::set<const Form*> changed_;
  WindowAnswers answers_;  // the windows the program asks, and a waiting action
  void* event_;
  std::atomic<bool> wakePending_{false};
};

}  // namespace zelkor::ui::win32
