#pragma once
// The desktop front end: every form and message box in a real window drawn with FLTK. The
// application's blocking wait runs the toolkit's event loop; workers wake it without blocking;
// each click, pick or key becomes an answer line for the window the program is asking, exactly
// as an answers file would put it, so the transcript records a desktop run like any other.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ui/front_end.h"
#include "ui/gui/typesetter.h"
#include "ui/window_answers.h"

namespace zelkor::ui::gui {

class BoxWindow;
class FormWindow;

class GuiFrontEnd final : public FrontEnd {
 public:
  // Opens the display named by DISPLAY; null (with a note on `notes`) when there is none.
  static std::unique_ptr<GuiFrontEnd> open(std::ostream& notes);
  ~GuiFrontEnd() override;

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

  // The toolkit window showing a form, or null; for tests.
  FormWindow* windowOf(const Form& form) const;

 private:
  GuiFrontEnd();
  // A window's user action: it goes to the program when the program asks that window, and
  // otherwise waits for that question (a later question of another window drops it).
  void userAction(const void* window, std::string line);
  void syncChanged();
  const void* windowOfPrompt(const Prompt& prompt) const;
  void forget(const void* window);
  void settle();

  mutable Typesetter type_;
  std::map<const Form*, std::unique_ptr<FormWindow>> forms_;
  std::map<const MessageBox*, std::unique_ptr<BoxWindow>> boxes_;
  std::set<const Form*> changed_;
  WindowAnswers answers_;  // the toolkit windows the program asks, and a waiting action
  std::atomic<bool> wakePending_{false};
};

}  // namespace zelkor::ui::gui
