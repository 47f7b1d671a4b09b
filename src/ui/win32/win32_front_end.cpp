#include "ui/win32/win32_front_end.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
// The program's own message box class, not the system's function.
#undef MessageBox

#include <algorithm>

#include "ui/environment.h"
#include "ui/message_box.h"
#include "ui/win32/box_window.h"
#include "ui/win32/form_window.h"

namespace zelkor::ui::win32 {

std::unique_ptr<Win32FrontEnd> Win32FrontEnd::open(std::ostream& notes) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  if (!InitCommonControlsEx(&controls)) {
    // Systems whose common controls predate the call still register the progress bar here.
    InitCommonControls();
  }
  if (!DialogWindow::registerClass()) {
    notes << "zelkor: cannot register the window class (error " << GetLastError()
          << "); using the text front end\n";
    return nullptr;
  }
  // A window station without a desktop (a service, a console without one) has no screen.
  if (GetSystemMetrics(SM_CXSCREEN) <= 0) {
    notes << "zelkor: no desktop to show windows on; using the text front end\n";
    return nullptr;
  }
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!event) {
    notes << "zelkor: cannot create the wake-up event; using the text front end\n";
    return nullptr;
  }
  // Started from Explorer, the console program got a console window of its own, which would
  // stand empty behind the program's windows: it goes. A console the program shares with a
  // command prompt stays, with the notes and the exit code for whoever started it.
  DWORD mode = 0;
  DWORD processes[2] = {};
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
      GetConsoleProcessList(processes, 2) == 1) {
    FreeConsole();
  }
  return std::unique_ptr<Win32FrontEnd>(new Win32FrontEnd(event));
}

Win32FrontEnd::Win32FrontEnd(void* event) : event_(event) {}

Win32FrontEnd::~Win32FrontEnd() {
  shown_.clear();
  boxes_.clear();
  forms_.clear();
  CloseHandle(event_);
}

// ---- the loop --------------------------------------------------------------------------------

void Win32FrontEnd::pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    // Keys go through the dialog manager of the window they are for: Tab, Enter, Escape and
    // the captions' accelerators.
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root && DialogWindow::isOwnWindow(root) && IsDialogMessageW(root, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Win32FrontEnd::wait(std::optional<std::chrono::steady_clock::time_point> realDeadline) {
  syncChanged();
  pump();
  if (wakePending_.exchange(false)) return;
  DWORD timeout = INFINITE;
  if (realDeadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        *realDeadline - std::chrono::steady_clock::now());
    timeout = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 0x7FFFFFFE));
  }
  // Returns for the wake-up event, or for any message, also those already seen but not taken.
  MsgWaitForMultipleObjectsEx(1, &event_, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  pump();
  // A wake-up that came while the loop waited has done its work: the program looks at its
  // queue next. Whatever is posted from now on wakes the next wait.
  wakePending_.store(false);
}

void Win32FrontEnd::wake() {
  // One wake-up in flight is enough; setting an event never blocks the posting thread.
  if (!wakePending_.exchange(true)) SetEvent(event_);
}

void Win32FrontEnd::syncChanged() {
  for (const Form* form : changed_)
    if (auto it = forms_.find(form); it != forms_.end()) it->second->sync(*form);
  changed_.clear();
}

// ---- windows ---------------------------------------------------------------------------------

HWND__* Win32FrontEnd::newestWindow() const {
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
    if (it->first->handle()) return it->first->handle();
  return nullptr;
}

void Win32FrontEnd::applyModality() {
  std::size_t newestModal = 0;
  for (std::size_t i = 0; i < shown_.size(); ++i)
    if (shown_[i].second) newestModal = i;
  for (std::size_t i = 0; i < shown_.size(); ++i) shown_[i].first->setEnabled(i >= newestModal);
}

void Win32FrontEnd::formShown(const Form& form) {
  // Re-shown: the window comes to the front.
  if (auto it = forms_.find(&form); it != forms_.end()) {
    SetForegroundWindow(it->second->handle());
    return;
  }
  HWND owner = nullptr;
  if (form.owner())
    if (auto it = forms_.find(form.owner()); it != forms_.end()) owner = it->second->handle();
  // A modal form belongs to the window in front, so it stays above it.
  if (form.isModal() && !owner) owner = newestWindow();
  auto window = std::make_unique<FormWindow>(
      form, gdi_, [this](const void* w, std::string line) { userAction(w, std::move(line)); },
      owner);
  FormWindow* shown = window.get();
  forms_[&form] = std::move(window);
  shown_.emplace_back(shown, form.isModal());
  applyModality();
  // The window appears at once, as a shown window does on the desktop, even when the program
  // goes on working before it next waits.
  shown->showFirst();
}

void Win32FrontEnd::formHidden(const Form& form) {
  // The form may be going away: only its address is used here.
  const auto it = forms_.find(&form);
  if (it == forms_.end()) return;
  forget(it->second.get());
  changed_.erase(&form);
  std::erase_if(shown_, [&](const auto& s) { return s.first == it->second.get(); });
  // The owner takes input again before the window goes, so that the system activates it.
  applyModality();
  forms_.erase(it);
}

void Win32FrontEnd::formChanged(const Form& form) {
  if (forms_.count(&form)) changed_.insert(&form);
}

void Win32FrontEnd::boxShown(const MessageBox& box) {
  auto window = std::make_unique<BoxWindow>(
      box, gdi_, [this](const void* w, std::string line) { userAction(w, std::move(line)); },
      newestWindow(), screenSize());
  BoxWindow* shown = window.get();
  boxes_[&box] = std::move(window);
  shown_.emplace_back(shown, true);
  applyModality();
  shown->showFirst();
}

void Win32FrontEnd::boxClosed(const MessageBox& box) {
  const auto it = boxes_.find(&box);
  if (it == boxes_.end()) return;
  forget(it->second.get());
  std::erase_if(shown_, [&](const auto& s) { return s.first == it->second.get(); });
  applyModality();
  boxes_.erase(it);
}

HWND__* Win32FrontEnd::windowOf(const Form& form) const {
  const auto it = forms_.find(&form);
  return it == forms_.end() ? nullptr : it->second->handle();
}

HWND__* Win32FrontEnd::windowOf(const MessageBox& box) const {
  const auto it = boxes_.find(&box);
  return it == boxes_.end() ? nullptr : it->second->handle();
}

HWND__* Win32FrontEnd::windowOf(const Form& form, const Control& control) const {
  const auto it = forms_.find(&form);
  return it == forms_.end() ? nullptr : it->second->windowOf(control);
}

// ---- questions and answers -------------------------------------------------------------------

const void* Win32FrontEnd::windowOfPrompt(const Prompt& prompt) const {
  if (prompt.kind == PromptKind::Box) {
    const auto it = boxes_.find(prompt.box);
    return it == boxes_.end() ? nullptr : it->second.get();
  }
  if (!prompt.form) return nullptr;
  const auto it = forms_.find(prompt.form);
  return it == forms_.end() ? nullptr : it->second.get();
}

void Win32FrontEnd::ask(const Prompt& prompt) {
  answers_.asked(windowOfPrompt(prompt), prompt.kind == PromptKind::Idle, host());
}

void Win32FrontEnd::userAction(const void* window, std::string line) {
  answers_.userAction(window, std::move(line), host());
}

void Win32FrontEnd::answerRejected(std::string_view, std::string_view) {
  // The windows show what the program holds again (a list goes back to its selection).
  for (const auto& [form, window] : forms_) changed_.insert(form);
  MessageBeep(MB_OK);
}

void Win32FrontEnd::forget(const void* window) {
  answers_.forget(window);
}

// ---- text ------------------------------------------------------------------------------------

TextExtent Win32FrontEnd::measureText(const Font& font, std::string_view text) const {
  return gdi_.measure(font, text, std::nullopt);
}

TextExtent Win32FrontEnd::measureWrapped(const Font& font, std::string_view text, int width) const {
  return gdi_.measure(font, text, width);
}

TextExtent Win32FrontEnd::screenSize() const {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// The program links this front end in; the environment then offers it.
namespace {
[[maybe_unused]] const bool registered = [] {
  registerDesktopFrontEnd(
      [](std::ostream& notes) -> std::unique_ptr<FrontEnd> { return Win32FrontEnd::open(notes); });
  return true;
}();
}  // namespace

}  // namespace zelkor::ui::win32
