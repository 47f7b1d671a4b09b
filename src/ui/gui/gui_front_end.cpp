#include "ui/gui/gui_front_end.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include "ui/gui/toolkit_draw.h"

#include <algorithm>
#include <cstdlib>

#include "ui/environment.h"
#include "ui/gui/box_window.h"
#include "ui/gui/form_window.h"
#include "ui/gui/widgets.h"
#include "ui/gui/x11_hints.h"
#include "ui/message_box.h"

namespace zelkor::ui::gui {

namespace {

// The toolkit's display is one per process; applications come and go (tests make many).
bool openDisplayOnce() {
  static const bool opened = [] {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    fl_open_display(display);
    // Locking once sets up the toolkit's wake-up channel that Fl::awake writes to.
    Fl::lock();
    Fl::scheme("gtk+");
    const Fl_Color face = toolkitColor(clBtnFace);
    Fl::background(static_cast<uchar>(face >> 24), static_cast<uchar>(face >> 16),
                   static_cast<uchar>(face >> 8));
    Fl::visible_focus(1);
    prepareHints();
    return true;
  }();
  return opened;
}

WindowHints hintsOf(const Form& form, const Fl_Window* owner) {
  WindowHints hints;
  hints.titleBar = form.borderStyle() != BorderStyle::None;
  const bool menu = form.borderIcons().systemMenu;
  hints.closeButton = form.closableByUser();
  hints.minimizeButton = menu && form.borderIcons().minimize &&
                         form.borderStyle() != BorderStyle::Dialog &&
                         form.borderStyle() != BorderStyle::ToolWindow;
  hints.maximizeButton = menu && form.borderIcons().maximize &&
                         form.borderStyle() != BorderStyle::Dialog &&
                         form.borderStyle() != BorderStyle::ToolWindow;
  hints.resizable = form.borderStyle() == BorderStyle::Sizeable;
  hints.topMost = form.topMost();
  hints.dialog = form.isModal() || form.owner() != nullptr;
  hints.owner = owner;
  return hints;
}

}  // namespace

std::unique_ptr<GuiFrontEnd> GuiFrontEnd::open(std::ostream& notes) {
  if (!openDisplayOnce()) {
    const char* display = std::getenv("DISPLAY");
    notes << "zelkor: cannot open the display \"" << (display ? display : "")
          << "\"; using the text front end\n";
    return nullptr;
  }
  return std::unique_ptr<GuiFrontEnd>(new GuiFrontEnd);
}

GuiFrontEnd::GuiFrontEnd() = default;

GuiFrontEnd::~GuiFrontEnd() {
  forms_.clear();
  boxes_.clear();
  Fl::check();
}

// ---- the loop --------------------------------------------------------------------------------

void GuiFrontEnd::wait(std::optional<std::chrono::steady_clock::time_point> realDeadline) {
  syncChanged();
  if (wakePending_.exchange(false)) {
    Fl::check();
    return;
  }
  double seconds = 3600.0;
  if (realDeadline) {
    seconds = std::max(
        0.0,
        std::chrono::duration<double>(*realDeadline - std::chrono::steady_clock::now()).count());
  }
  Fl::wait(seconds);
  // A wake-up that came while the loop waited has done its work: the program looks at its
  // queue next. Whatever is posted from now on wakes the next wait.
  wakePending_.store(false);
}

void GuiFrontEnd::wake() {
  // One wake-up in flight is enough, and keeps the toolkit's channel from ever filling up, so a
  // worker posting progress never blocks here.
  if (!wakePending_.exchange(true)) Fl::awake();
}

void GuiFrontEnd::syncChanged() {
  for (const Form* form : changed_)
    if (auto it = forms_.find(form); it != forms_.end()) it->second->sync(*form);
  changed_.clear();
}

void GuiFrontEnd::settle() {
  // The window appears at once, as a shown window does on the desktop, even when the program
  // goes on working before it next waits.
  syncChanged();
  XSync(fl_display, False);
  Fl::check();
  Fl::flush();
}

// ---- windows ---------------------------------------------------------------------------------

void GuiFrontEnd::formShown(const Form& form) {
  auto window = std::make_unique<FormWindow>(
      form, type_, [this](const void* w, std::string line) { userAction(w, std::move(line)); });
  const Fl_Window* owner = nullptr;
  if (form.owner())
    if (auto it = forms_.find(form.owner()); it != forms_.end()) owner = it->second.get();
  window->show();
  applyHints(*window, hintsOf(form, owner));
  // The first control in the Tab order has the focus, as when a form is activated.
  for (int i = 0; i < window->children(); ++i) {
    Fl_Widget* child = window->child(i);
    if (child->visible_focus() && child->visible() && child->active() && child->take_focus()) break;
  }
  forms_[&form] = std::move(window);
  settle();
}

void GuiFrontEnd::formHidden(const Form& form) {
  // The form may be going away: only its address is used here.
  const auto it = forms_.find(&form);
  if (it == forms_.end()) return;
  forget(it->second.get());
  changed_.erase(&form);
  forms_.erase(it);
}

void GuiFrontEnd::formChanged(const Form& form) {
  if (forms_.count(&form)) changed_.insert(&form);
}

void GuiFrontEnd::boxShown(const MessageBox& box) {
  auto window = std::make_unique<BoxWindow>(
      box, type_, [this](const void* w, std::string line) { userAction(w, std::move(line)); },
      Fl::w(), Fl::h());
  window->show();
  WindowHints hints;
  hints.closeButton = box.buttons().size() == 1 ||
                      std::any_of(box.buttons().begin(), box.buttons().end(),
                                  [](const BoxButton& b) { return b.result == kIdCancel; });
  hints.minimizeButton = hints.maximizeButton = false;
  hints.topMost = box.topMost();
  hints.dialog = true;
  applyHints(*window, hints);
  // The first button is the default one and has the focus, as in the desktop's boxes.
  for (int i = 0; i < window->children(); ++i) {
    if (dynamic_cast<ButtonView*>(window->child(i))) {
      window->child(i)->take_focus();
      break;
    }
  }
  boxes_[&box] = std::move(window);
  settle();
}

void GuiFrontEnd::boxClosed(const MessageBox& box) {
  const auto it = boxes_.find(&box);
  if (it == boxes_.end()) return;
  forget(it->second.get());
  boxes_.erase(it);
}

FormWindow* GuiFrontEnd::windowOf(const Form& form) const {
  const auto it = forms_.find(&form);
  return it == forms_.end() ? nullptr : it->second.get();
}

// ---- questions and answers -------------------------------------------------------------------

const void* GuiFrontEnd::windowOfPrompt(const Prompt& prompt) const {
  if (prompt.kind == PromptKind::Box) {
    const auto it = boxes_.find(prompt.box);
    return it == boxes_.end() ? nullptr : it->second.get();
  }
  if (!prompt.form) return nullptr;
  const auto it = forms_.find(prompt.form);
  return it == forms_.end() ? nullptr : it->second.get();
}

void GuiFrontEnd::ask(const Prompt& prompt) {
  answers_.asked(windowOfPrompt(prompt), prompt.kind == PromptKind::Idle, host());
}

void GuiFrontEnd::userAction(const void* window, std::string line) {
  answers_.userAction(window, std::move(line), host());
}

void GuiFrontEnd::answerRejected(std::string_view, std::string_view) {
  // The window shows what the program holds again (a list goes back to its selection).
  for (const auto& [form, window] : forms_) changed_.insert(form);
  fl_beep();
}

void GuiFrontEnd::forget(const void* window) {
  answers_.forget(window);
}

// ---- text ------------------------------------------------------------------------------------

TextExtent GuiFrontEnd::measureText(const Font& font, std::string_view text) const {
  const TextBlock block = type_.layOut(font, text);
  return {block.width, block.height()};
}

TextExtent GuiFrontEnd::measureWrapped(const Font& font, std::string_view text, int width) const {
  const TextBlock block = type_.layOut(font, text, width);
  return {block.width, block.height()};
}

TextExtent GuiFrontEnd::screenSize() const {
  return {Fl::w(), Fl::h()};
}

// The program links this front end in; the environment then offers it when a display is there.
namespace {
[[maybe_unused]] const bool registered = [] {
  registerDesktopFrontEnd(
      [](std::ostream& notes) -> std::unique_ptr<FrontEnd> { return GuiFrontEnd::open(notes); });
  return true;
}();
}  // namespace

}  // namespace zelkor::ui::gui
