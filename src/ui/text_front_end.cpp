/*
 * Runs the program's windows on a terminal. Forms and message boxes are printed as text, and typed
 * lines go to the host. wait() blocks in the input waiter, watching the input only while the user
 * can be asked, then reads what arrived and passes each complete line on. Status text goes on one
 * line that, on a terminal, stays open and is overwritten by the next status. Anything else
 * printed first ends that line. ask() reprints the waiting form only when it changed or something
 * else was printed since, then shows the question.
 */
#include "ui/text_front_end.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "ui/accelerator.h"
#include "ui/form.h"
#include "ui/form_view.h"
#include "ui/message_box.h"
#include "ui/progress_bar.h"

namespace zelkor::ui {

namespace {

void printIndented(std::ostream& out, std::string_view text, std::string_view indent) {
  std::size_t start = 0;
  // The loop also runs at i == size, so the last piece is printed even when empty. Empty text
  // still prints one indent-only line.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    out << indent << text.substr(start, i - start) << '\n';
    // "\r\n" counts as one break, so "a\r\nb" prints "a" and "b", not an empty line between them.
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
}

std::string progressLine(const ControlView& c) {
  const int span = *c.max - *c.min;
  // The bar is 20 cells wide. With min 0, max 50 and position 25, it gets 25 * 20 / 50 = 10 '#'
  // and 10 '.'. A zero span shows all dots.
  const int filled = span > 0 ? (*c.position - *c.min) * 20 / span : 0;
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(20 - filled), '.');
  line.append("] ").append(std::to_string(*c.position)).append("/").append(std::to_string(*c.max));
  return line;
}

// How far the window's progress bar has come, in whole percent; none while it stands at its
// start (nothing is in progress) or the window has no visible bar.
std::optional<long long> progressPercent(const Form& form) {
  // Only the first visible progress bar counts, even if it reports no percentage.
  for (const Control* c : form.controls()) {
    const auto* bar = dynamic_cast<const ProgressBar*>(c);
    if (!bar || !bar->showing()) continue;
    // Computed in long long so that max - min and done * 100 cannot overflow int. For min 0, max
    // 200 and position 50, the result is 25.
    const long long span = static_cast<long long>(bar->max()) - bar->min();
    if (span <= 0 || bar->position() <= bar->min()) return std::nullopt;
    const long long done = std::min<long long>(bar->position(), bar->max()) - bar->min();
    return done * 100 / span;
  }
  return std::nullopt;
}

}  // namespace

TextFrontEnd::TextFrontEnd(int inputFd, std::ostream& out, std::optional<bool> keyboard,
                           bool terminalOutput)
    : out_(out),
      keyboard_(keyboard ? *keyboard : IsTerminal(inputFd)),
      terminalOutput_(terminalOutput),
      lineEraser_(LineEraser(1)),
      waiter_(inputFd) {}

TextFrontEnd::~TextFrontEnd() {
  // The shell's prompt after the program must not land on the status line.
  endStatusLine();
  out_.flush();
}

void TextFrontEnd::wake() {
  waiter_.wake();
}

void TextFrontEnd::wait(std::optional<std::chrono::steady_clock::time_point> realDeadline) {
  // After the input has ended, or without a keyboard, the wait only ends on the deadline or a
  // wake().
  const bool watchInput = canAskUser();
  waiter_.wait(realDeadline, watchInput);
  if (watchInput && waiter_.inputReady()) readInput();
}

void TextFrontEnd::readInput() {
  char buffer[4096];
  std::size_t count = 0;
  const InputWaiter::ReadOutcome outcome = waiter_.read(buffer, sizeof buffer, count);
  if (outcome == InputWaiter::ReadOutcome::Nothing) return;
  pending_.append(buffer, count);
  // A complete line clears the question, so later status output no longer repeats it.
  if (pending_.find('\n') != std::string::npos) prompt_.clear();  // the user answered it
  // Only complete lines are passed on; an unfinished tail waits in pending_ for the next read.
  for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (host()) host()->userLine(std::move(line));
  }
  // At end of input, a last line without a newline is still delivered before the host learns the
  // input closed. inputEnded_ then stops canAskUser().
  if (outcome == InputWaiter::ReadOutcome::Ended) {
    inputEnded_ = true;
    if (!pending_.empty() && host()) host()->userLine(std::move(pending_));
    pending_.clear();
    if (host()) host()->userInputClosed();
  }
}

void TextFrontEnd::endStatusLine() {
  // An open status line has no newline yet, so one is added before other output.
  if (!statusLineOpen_) return;
  out_ << '\n';
  statusLineOpen_ = false;
}

void TextFrontEnd::printForm(const Form& form) {
  endStatusLine();
  lastPrinted_ = &form;
  changedSincePrint_ = false;
  const FormView view = viewOf(form);
  out_ << "== " << view.title << " [" << view.name << "] ==\n";
  int number = 0;
  std::string buttons;
  for (const auto& c : view.controls) {
    if (!c.visible) continue;
    // Buttons are numbered from 1 among the visible ones and gathered into one row printed after
    // all other controls.
    if (c.kind == "button") {
      buttons.append("  ").append(std::to_string(++number)).append(") ");
      buttons.append(stripAccelerator(c.text));
      if (!c.enabled) buttons += " (disabled)";
    } else if (c.kind == "combobox") {
      out_ << "   " << c.name << (c.enabled ? ":\n" : " (disabled):\n");
      // Items are listed with indexes from 0, and '*' marks the selected one.
      for (std::size_t i = 0; i < c.items.size(); ++i)
        out_ << "     " << (static_cast<int>(i) == c.selected ? "* " : "  ") << i << "  "
             << c.items[i] << '\n';
    } else if (c.kind == "progressbar") {
      out_ << "   " << progressLine(c) << '\n';
    } else if (c.kind == "memo") {
      for (const auto& line : c.lines) out_ << "   | " << line << '\n';
    } else if (c.kind == "image") {
      // A terminal cannot show the picture: it says which one is shown.
      if (!c.picture.empty()) out_ << "   [picture: " << c.picture << "]\n";
    } else if (!c.text.empty()) {
      printIndented(out_, shownText(c.text, c.marksAccelerator), "   ");
    }
  }
  if (!buttons.empty()) out_ << " " << buttons << '\n';
  out_.flush();
}

void TextFrontEnd::formShown(const Form& form) {
  printForm(form);
}

void TextFrontEnd::boxShown(const MessageBox& box) {
  endStatusLine();
  // Clearing lastPrinted_ makes the next idle ask() reprint the form, because this box's text was
  // printed after it.
  lastPrinted_ = nullptr;
  out_ << "== " << box.title() << " (" << boxTypeName(box.type()) << ") ==\n";
  printIndented(out_, box.text(), "   ");
  int number = 0;
  std::string buttons;
  for (const auto& b : box.buttons())
    buttons.append("  ").append(std::to_string(++number)).append(") ").append(b.caption);
  out_ << " " << buttons << '\n';
  out_.flush();
}

void TextFrontEnd::boxClosed(const MessageBox&) {
  prompt_.clear();
}

void TextFrontEnd::formChanged(const Form& form) {
  changedSincePrint_ = true;
  // Every change marks the form for reprinting, but only the status window's changes refresh the
  // status line.
  if (&form == statusForm_) showStatus(form);
}

void TextFrontEnd::statusChanged(const Form& form, std::string_view text) {
  statusForm_ = &form;
  statusText_ = std::string(text);
  showStatus(form);
}

void TextFrontEnd::showStatus(const Form& form) {
  std::string line = statusText_;
  // The percentage is added only to nonempty status text. For example, "Programming " at 42 %
  // becomes "Programming 42 %".
  if (const auto percent = progressPercent(form); percent && !line.empty()) {
    while (!line.empty() && line.back() == ' ') line.pop_back();  // "Programming " with no dot yet
    line.append(" ").append(std::to_string(*percent)).append(" %");
  }
  if (line == statusShown_) return;
  statusShown_ = line;
  if (line.empty()) {
    // Nothing to tell: an emptied status line goes, and an empty one is never printed.
    if (statusLineOpen_) out_ << lineEraser_;
    statusLineOpen_ = false;
  } else if (!terminalOutput_) {
    out_ << "   ... " << line << '\n';
  } else if (!prompt_.empty()) {
    // Keep the question visible under the news.
    out_ << lineEraser_ << "   ... " << line << '\n' << prompt_;
  } else {
    // Left without a newline, so the next status erases and replaces it.
    out_ << lineEraser_ << "   ... " << line;
    statusLineOpen_ = true;
  }
  out_.flush();
}

void TextFrontEnd::ask(const Prompt& prompt) {
  // The window waiting for an answer is shown as it is now, unless that is already on screen.
  if (prompt.kind == PromptKind::Idle && prompt.form &&
      (prompt.form != lastPrinted_ || changedSincePrint_))
    printForm(*prompt.form);
  endStatusLine();
  // The prompt for a message box leaves out "select N", which only the form prompt offers.
  prompt_ = prompt.kind == PromptKind::Box ? "answer (number, caption or close)> "
                                           : "answer (number, caption, select N or close)> ";
  out_ << prompt_;
  out_.flush();
}

void TextFrontEnd::answerRejected(std::string_view line, std::string_view reason) {
  // A rejection starts on its own line even when a status line was open.
  endStatusLine();
  out_ << "   \"" << line << "\": " << reason << '\n';
  out_.flush();
}

}  // namespace zelkor::ui
