#include "ui/application.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "ui/answer.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/form_view.h"
#include "ui/headless_front_end.h"
#include "ui/thread.h"
#include "ui/timer.h"

namespace zelkor::ui {

// One moment at which the program waits for the user: a box, a modal form, or the loop with
// nothing else to do. Nested modal loops stack their waits; only the innermost is answered.
struct UserWait {
  Prompt prompt;
  // A box or a modal form takes its first answer as soon as it is shown; otherwise the program
  // must first be quiet (see Application::quiet).
  bool immediate = false;
  std::uint64_t sinceTick = 0;
  bool asked = false;  // the front end is asking the user
  bool answered = false;
  std::uint64_t linesTaken = 0;  // answer lines applied to this wait
  std::string answer;
  std::string source;
  std::optional<FormView> seen;  // the dialog as it was when answered
};

namespace {

std::atomic<Application*> currentApplication{nullptr};

// Pushes a wait for the lifetime of a modal loop.
class WaitScope {
 public:
  WaitScope(std::vector<UserWait*>& waits, UserWait& wait) : waits_(waits) {
    waits_.push_back(&wait);
  }
  ~WaitScope() { waits_.pop_back(); }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  std::vector<UserWait*>& waits_;
};

}  // namespace

Application::Application(Setup setup)
    : clock_(setup.clock ? *setup.clock
                         : throw std::invalid_argument("the application needs a clock")),
      frontEnd_(setup.frontEnd ? std::move(setup.frontEnd) : std::make_unique<HeadlessFrontEnd>()),
      transcript_(setup.transcript ? std::move(setup.transcript) : std::make_unique<Transcript>()),
      answers_(std::move(setup.answers)),
      diagnostics_(setup.diagnostics ? *setup.diagnostics : std::cerr),
      uiThread_(std::this_thread::get_id()) {
  Application* expected = nullptr;
  if (!currentApplication.compare_exchange_strong(expected, this))
    throw std::logic_error("only one application may exist at a time");
  frontEnd_->attach(this);
  pumpRegistration_ = std::make_unique<sys::ScopedThreadPump>(*this);
}

Application::~Application() {
  // Workers post their completion here, so they must all have completed before the queue goes.
  while (runningThreads() > 0) {
    processPending();
    if (runningThreads() > 0) waitForEvents(std::nullopt);
  }
  // Newest first, so the main form goes last, as the toolkit destroys its components. The
  // run is over: the windows going now are no longer events of it.
  shuttingDown_ = true;
  while (!forms_.empty()) {
    FormPtr<Form> form = std::move(forms_.back());
    forms_.pop_back();
    form.reset();
  }
  // Whatever outlives the application must not call back into it.
  for (TopLevelWindow* w : windows_)
    if (auto* form = dynamic_cast<Form*>(w)) form->app_ = nullptr;
  for (Timer* t : timers_) t->app_ = nullptr;
  pumpRegistration_.reset();
  frontEnd_->attach(nullptr);
  currentApplication.store(nullptr);
}

Application* Application::current() {
  return currentApplication.load();
}

// ---- the loop --------------------------------------------------------------------------------

template <class F>
void Application::guarded(F&& f) {
  try {
    f();
  } catch (...) {
    handleException(std::current_exception());
  }
}

void Application::run() {
  if (running_) throw std::logic_error("the message loop is already running");
  if (!mainForm_) return;
  running_ = true;
  if (!terminated_ && showMainForm_) guarded([this] { mainForm_->show(); });
  UserWait idle;
  idle.prompt.kind = PromptKind::Idle;
  idle.sinceTick = tickCount_;
  WaitScope scope(waits_, idle);
  while (!terminated_) {
    processPending();
    if (terminated_) break;
    const bool answered = answerIfDue(idle);
    if (terminated_) break;
    if (!answered) waitForEvents(std::nullopt);
  }
  running_ = false;
}

void Application::terminate() {
  terminated_ = true;
  frontEnd_->wake();
}

void Application::post(std::function<void()> message) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(message));
  }
  frontEnd_->wake();
}

bool Application::queueEmpty() const {
  std::lock_guard lock(queueMutex_);
  return queue_.empty();
}

void Application::drainMessages() {
  for (;;) {
    std::function<void()> message;
    {
      std::lock_guard lock(queueMutex_);
      if (queue_.empty()) return;
      message = std::move(queue_.front());
      queue_.pop_front();
    }
    guarded(message);
  }
}

void Application::processPending() {
  // Another thread's message processing concerns that thread's own queue, which is empty: the
  // queue and the timers here belong to the user-interface thread.
  if (!isUiThread()) return;
  drainMessages();
  fireDueTimers();
  drainMessages();
}

void Application::waitForWork(std::chrono::steady_clock::time_point realDeadline) {
  waitForEvents(realDeadline);
}

void Application::waitForEvents(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (const auto due = nextTimerDeadline()) deadline = deadline ? std::min(*deadline, *due) : *due;
  if (!queueEmpty()) return;
  if (deadline && *deadline <= std::chrono::steady_clock::now()) return;
  frontEnd_->wait(deadline);
}

// ---- timers ----------------------------------------------------------------------------------

void Application::addTimer(Timer& timer) {
  timer.id_ = ++nextTimerId_;
  timers_.push_back(&timer);
}

void Application::removeTimer(Timer& timer) {
  std::erase(timers_, &timer);
}

Timer* Application::timerById(std::uint64_t id) const {
  for (Timer* t : timers_)
    if (t->id_ == id) return t;
  return nullptr;
}

void Application::fireDueTimers() {
  const auto now = clock_.now();
  std::vector<std::pair<std::chrono::nanoseconds, std::uint64_t>> due;
  for (Timer* t : timers_)
    if (t->running() && !t->firing_ && t->due_ <= now) due.emplace_back(t->due_, t->id_);
  std::sort(due.begin(), due.end());
  for (const auto& [when, id] : due) {
    Timer* t = timerById(id);
    // An earlier handler may have stopped or destroyed it.
    if (!t || !t->running() || t->firing_) continue;
    t->due_ = clock_.now() + std::chrono::milliseconds(t->interval_);
    t->lastTick_ = ++tickCount_;
    t->firing_ = true;
    const NotifyEvent handler = t->onTimer;
    guarded([&] { handler(*t); });
    if (Timer* still = timerById(id)) still->firing_ = false;
  }
}

std::optional<std::chrono::steady_clock::time_point> Application::nextTimerDeadline() const {
  std::optional<std::chrono::nanoseconds> next;
  for (const Timer* t : timers_)
    if (t->running() && !t->firing_ && (!next || t->due_ < *next)) next = t->due_;
  if (!next) return std::nullopt;
  return clock_.realTimeAt(*next);
}

// ---- worker threads --------------------------------------------------------------------------

std::uint64_t Application::threadStarted(Thread& thread) {
  std::lock_guard lock(threadsMutex_);
  const std::uint64_t id = ++nextThreadId_;
  liveThreads_.emplace(id, &thread);
  return id;
}

void Application::threadCompleted(std::uint64_t id) {
  Thread* thread = nullptr;
  {
    std::lock_guard lock(threadsMutex_);
    const auto it = liveThreads_.find(id);
    if (it == liveThreads_.end()) return;  // destroyed before its completion came
    thread = it->second;
    liveThreads_.erase(it);
  }
  thread->completeOnUiThread();
}

void Application::threadDestroyed(std::uint64_t id) {
  std::lock_guard lock(threadsMutex_);
  liveThreads_.erase(id);
}

int Application::runningThreads() const {
  std::lock_guard lock(threadsMutex_);
  return static_cast<int>(liveThreads_.size());
}

// ---- windows ---------------------------------------------------------------------------------

void Application::adoptForm(FormPtr<Form> form) {
  if (!mainForm_) mainForm_ = form.get();
  forms_.push_back(std::move(form));
}

void Application::registerWindow(TopLevelWindow& window) {
  window.windowId_ = ++nextWindowId_;
  windows_.push_back(&window);
}

void Application::unregisterWindow(TopLevelWindow& window) {
  std::erase(windows_, &window);
}

void Application::raise(TopLevelWindow& window) {
  window.zOrder_ = ++nextZOrder_;
}

Form* Application::formById(std::uint64_t id) const {
  for (TopLevelWindow* w : windows_)
    if (w->windowId() == id) return dynamic_cast<Form*>(w);
  return nullptr;
}

Form* Application::frontForm() const {
  Form* front = nullptr;
  for (TopLevelWindow* w : windows_) {
    auto* form = dynamic_cast<Form*>(w);
    if (form && form->visible() && (!front || form->zOrder() > front->zOrder())) front = form;
  }
  return front;
}

TopLevelWindow* Application::findWindow(std::string_view title) const {
  TopLevelWindow* found = nullptr;
  for (TopLevelWindow* w : windows_) {
    if (w->title() != title) continue;
    if (!found ||
        std::pair(w->isShowing(), w->zOrder()) > std::pair(found->isShowing(), found->zOrder()))
      found = w;
  }
  return found;
}

void Application::sendClose(TopLevelWindow& window) {
  if (!window.isShowing()) {
    window.closeRequest();
    return;
  }
  // The answer that ends a box or dialog this way is the program's own close.
  for (UserWait* w : waits_) {
    const bool same = (w->prompt.kind == PromptKind::Box && w->prompt.box == &window) ||
                      (w->prompt.kind == PromptKind::Dialog && w->prompt.form == &window);
    if (!same) continue;
    w->answered = true;
    w->answer = "close";
    w->source = "program";
    if (w->prompt.form) w->seen = viewOf(*w->prompt.form);
  }
  window.closeRequest();
}

bool Application::closeWindowTitled(std::string_view title) {
  TopLevelWindow* window = findWindow(title);
  if (!window) return false;
  sendClose(*window);
  return true;
}

void Application::formShown(Form& form) {
  if (!form.isModal()) {
    JsonObject e;
    e.text("state", "shown");
    viewOf(form).addTo(e);
    transcript_->write("form", e);
  }
  frontEnd_->formShown(form);
}

void Application::formHidden(Form& form) {
  if (!form.isModal() && !shuttingDown_) {
    JsonObject e;
    e.text("state", "hidden").text("form", form.name()).text("title", form.caption());
    transcript_->write("form", e);
  }
  frontEnd_->formHidden(form);
}

void Application::formChanged(Form& form) {
  frontEnd_->formChanged(form);
}

void Application::formDestroyed(Form& form) {
  // A window destroyed while shown disappears from the screen too.
  if (form.visible_) {
    form.visible_ = false;
    formHidden(form);
  }
  unregisterWindow(form);
  if (mainForm_ == &form) {
    mainForm_ = nullptr;
    terminate();
  }
}

void Application::postPaint(Form& form) {
  if (form.paintPending_) return;
  form.paintPending_ = true;
  post([this, id = form.windowId()] {
    Form* f = formById(id);
    if (!f) return;
    f->paintPending_ = false;
    if (f->visible()) f->repaint();
  });
}

void Application::postRelease(Form& form) {
  post([this, id = form.windowId()] {
    Form* f = formById(id);
    if (!f) return;
    if (f->owner() && f->owner()->destroyOwned(*f)) return;
    const auto it = std::find_if(forms_.begin(), forms_.end(),
                                 [f](const FormPtr<Form>& p) { return p.get() == f; });
    if (it == forms_.end()) {
      f->hide();  // owned by its creator, who frees it
      return;
    }
    FormPtr<Form> doomed = std::move(*it);
    forms_.erase(it);
  });
}

void Application::statusChanged(const Form& form, const std::string& text) {
  if (statusSeen_ && text == lastStatus_) return;
  statusSeen_ = true;
  lastStatus_ = text;
  transcript_->status(text);
  frontEnd_->statusChanged(form, text);
}

// ---- boxes and modal forms -------------------------------------------------------------------

int Application::messageBox(std::string_view text, std::string_view title, BoxType type,
                            BoxButtons buttons, bool topMost) {
  MessageBox box{std::string(text), std::string(title), type, buttons, topMost};
  registerWindow(box);
  raise(box);
  frontEnd_->boxShown(box);
  UserWait wait;
  wait.prompt = {PromptKind::Box, &box, nullptr};
  wait.immediate = true;
  wait.sinceTick = tickCount_;
  {
    WaitScope scope(waits_, wait);
    while (!box.finished()) {
      processPending();
      if (box.finished()) break;
      if (terminated_) {
        // The loop's end takes the box with it, as a quit request does.
        box.finish(kIdCancel);
        wait.answered = true;
        wait.answer = "close";
        wait.source = "program";
        break;
      }
      const bool answered = answerIfDue(wait);
      if (box.finished()) break;
      if (!answered) waitForEvents(std::nullopt);
    }
  }
  unregisterWindow(box);
  frontEnd_->boxClosed(box);
  std::vector<std::string> captions;
  for (const auto& b : box.buttons()) captions.push_back(b.caption);
  JsonObject e;
  e.text("type", boxTypeName(type)).text("title", box.title()).text("text", box.text());
  e.strings("buttons", captions).boolean("topMost", topMost);
  if (wait.answered)
    e.text("answer", wait.answer).text("source", wait.source);
  else
    e.null("answer").text("source", "program");
  e.number("result", box.result());
  transcript_->write("box", e);
  lastBoxSource_ = wait.answered ? wait.source : "program";
  return box.result();
}

ModalResult Application::messageDlg(std::string_view text, BoxType type, BoxButtons buttons) {
  return static_cast<ModalResult>(messageBox(text, standardTitle(type), type, buttons));
}

ModalResult Application::runModalForm(Form& form) {
  UserWait wait;
  wait.prompt = {PromptKind::Dialog, nullptr, &form};
  wait.immediate = true;
  wait.sinceTick = tickCount_;
  {
    WaitScope scope(waits_, wait);
    for (;;) {
      processPending();
      if (terminated_ && form.modalResult() == ModalResult::None)
        form.setModalResult(ModalResult::Cancel);
      if (form.modalResult() != ModalResult::None) {
        if (!wait.seen) wait.seen = viewOf(form);
        guarded([&] { form.closeModal(); });
        if (form.modalResult() != ModalResult::None) break;
        if (terminated_) {
          form.setModalResult(ModalResult::Cancel);
          break;
        }
        wait.seen.reset();
        continue;
      }
      const bool answered = answerIfDue(wait);
      if (form.modalResult() != ModalResult::None) continue;
      if (!answered) waitForEvents(std::nullopt);
    }
  }
  JsonObject e;
  (wait.seen ? *wait.seen : viewOf(form)).addTo(e);
  if (wait.answered)
    e.text("answer", wait.answer).text("source", wait.source);
  else
    e.null("answer").text("source", "program");
  e.number("modalResult", static_cast<int>(form.modalResult()));
  transcript_->write("dialog", e);
  return form.modalResult();
}

void Application::handleException(std::exception_ptr error) {
  std::string message;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    // Not an exception object: shown as an exception with an empty message.
  }
  // The toolkit ends the shown message with a full stop unless it ends in punctuation.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  messageBox(message, title_, BoxType::Error, BoxButtons::Ok);
}

// ---- answering -------------------------------------------------------------------------------

bool Application::quiet(const UserWait& wait) const {
  if (!queueEmpty() || runningThreads() > 0) return false;
  // Each running timer gets its tick first: it may be about to act by itself (an automatic
  // close, a poll) and the user only acts on what it leaves.
  for (const Timer* t : timers_)
    if (t->running() && !t->firing_ && t->lastTick_ <= wait.sinceTick) return false;
  return true;
}

bool Application::canAskUser() const {
  return !inputClosed_ && frontEnd_->canAskUser();
}

bool Application::answerIfDue(UserWait& wait) {
  const std::uint64_t before = wait.linesTaken;
  guarded([&] { offerAnswer(wait); });
  // An answer that changed nothing (a "wait", the line already selected) posts nothing and
  // starts nothing, so nothing would wake the loop: it looks again for the next quiet moment
  // instead of sleeping.
  return wait.linesTaken != before;
}

void Application::offerAnswer(UserWait& wait) {
  if (wait.prompt.kind == PromptKind::Box && wait.prompt.box->finished()) return;
  if (!wait.immediate && !quiet(wait)) return;
  if (wait.prompt.kind == PromptKind::Idle) {
    // Another window came to the front since the question was put: put it again.
    Form* front = frontForm();
    if (front != wait.prompt.form) wait.asked = false;
    wait.prompt.form = front;
  }
  if (answers_) {
    if (auto line = answers_->next()) {
      ++wait.linesTaken;
      applyLine(wait, line->text, "answers", line->number);
      return;
    }
  }
  if (!typedAhead_.empty() && canAskUser()) {
    const std::string line = std::move(typedAhead_.front());
    typedAhead_.pop_front();
    ++wait.linesTaken;
    applyLine(wait, line, "user", 0);
    return;
  }
  if (canAskUser()) {
    if (!wait.asked && (wait.prompt.kind != PromptKind::Idle || wait.prompt.form)) {
      wait.asked = true;
      frontEnd_->ask(wait.prompt);
    }
    if (wait.prompt.kind != PromptKind::Idle || wait.prompt.form) return;
  }
  closeUnanswered(wait);
}

void Application::userLine(std::string line) {
  post([this, line = std::move(line)]() mutable { onUserLine(std::move(line)); });
}

void Application::userInputClosed() {
  post([this] {
    inputClosed_ = true;
    // What was being asked is now settled without an answer at the next chance.
    if (!waits_.empty()) waits_.back()->asked = false;
    typedAhead_.clear();
  });
}

void Application::onUserLine(std::string line) {
  // A person answers what is being asked; anything typed before that waits its turn.
  if (waits_.empty() || !waits_.back()->asked || (answers_ && !answers_->empty())) {
    typedAhead_.push_back(std::move(line));
    return;
  }
  UserWait& wait = *waits_.back();
  if (wait.prompt.kind == PromptKind::Idle) wait.prompt.form = frontForm();
  applyLine(wait, line, "user", 0);
}

std::string Application::describe(const UserWait& wait) const {
  switch (wait.prompt.kind) {
    case PromptKind::Box:
      return "message box \"" + wait.prompt.box->title() + "\"";
    case PromptKind::Dialog:
      return "dialog " + wait.prompt.form->name() + " \"" + wait.prompt.form->caption() + "\"";
    case PromptKind::Idle:
      break;
  }
  if (!wait.prompt.form) return "the idle program with no window shown";
  return "window " + wait.prompt.form->name() + " \"" + wait.prompt.form->caption() + "\"";
}

void Application::applyLine(UserWait& wait, const std::string& line, std::string_view source,
                            std::size_t lineNumber) {
  const bool fromUser = source == "user";
  Answer answer = interpretAnswer(line, wait.prompt, fromUser);
  if (answer.action == Answer::Action::Close && wait.prompt.kind != PromptKind::Box &&
      !wait.prompt.form->closableByUser()) {
    answer.action = Answer::Action::Invalid;
    answer.error = "it has no close button in its title bar";
  }
  if (answer.action == Answer::Action::Invalid) {
    if (fromUser) {
      frontEnd_->answerRejected(line, answer.error);
      wait.asked = false;
      return;
    }
    // Unattended runs must still end: report the line, then close what was waiting.
    diagnostics_ << "zelkor: " << answers_->origin() << " line " << lineNumber << " \"" << line
                 << "\" does not answer the " << describe(wait) << ": " << answer.error
                 << "; closing it instead\n";
    answer = Answer{};
    answer.action = Answer::Action::Close;
    answer.label = "close";
  }
  perform(wait, answer, source);
}

void Application::recordIdle(const Form& form, std::string_view answer, std::string_view source) {
  JsonObject e;
  e.text("state", "idle");
  viewOf(form).addTo(e);
  e.text("answer", answer).text("source", source);
  transcript_->write("form", e);
}

void Application::perform(UserWait& wait, const Answer& answer, std::string_view source) {
  wait.answered = true;
  wait.answer = answer.label;
  wait.source = std::string(source);
  // Later answers come once the program has reacted to this one.
  wait.asked = false;
  wait.immediate = false;
  wait.sinceTick = tickCount_;
  Form* form = wait.prompt.form;
  if (wait.prompt.kind == PromptKind::Box) {
    if (answer.action == Answer::Action::Press) wait.prompt.box->finish(answer.boxResult);
    if (answer.action == Answer::Action::Close) wait.prompt.box->finish(kIdCancel);
    return;
  }
  if (!form) {
    // Nothing is shown and nobody can show anything: end instead of waiting forever.
    diagnostics_ << "zelkor: no window is shown while the program waits for the user; ending\n";
    terminate();
    return;
  }
  if (wait.prompt.kind == PromptKind::Dialog)
    wait.seen = viewOf(*form);
  else
    recordIdle(*form, answer.label, source);
  switch (answer.action) {
    case Answer::Action::Press:
      answer.button->click();
      break;
    case Answer::Action::Select:
      answer.list->select(answer.index);
      break;
    case Answer::Action::Close:
      form->close();
      break;
    case Answer::Action::Wait:
    case Answer::Action::Invalid:
      break;
  }
}

void Application::closeUnanswered(UserWait& wait) {
  if (wait.prompt.kind == PromptKind::Box) {
    wait.answered = true;
    wait.answer = "close";
    wait.source = "no-input";
    wait.prompt.box->finish(kIdCancel);
    return;
  }
  Form* form = wait.prompt.form;
  if (!form) {
    diagnostics_ << "zelkor: no window is shown and nobody can answer; ending\n";
    terminate();
    return;
  }
  Answer close;
  close.action = Answer::Action::Close;
  close.label = "close";
  const std::uint64_t id = form->windowId();
  perform(wait, close, "no-input");
  // A window that refuses to close would be asked again and again: end the run instead.
  if (wait.prompt.kind == PromptKind::Idle && !terminated_) {
    if (Form* still = formById(id); still && still->visible() && !still->releasePending()) {
      diagnostics_ << "zelkor: window " << still->name()
                   << " stayed open and nobody can answer; ending\n";
      terminate();
    }
  }
}

}  // namespace zelkor::ui
