#pragma once
// The application object: one per process. It owns the forms created through it, runs the
// message loop of the user-interface thread (posted messages, timers, paints, the user's
// answers), shows message boxes and the standard exception display, and records every
// user-visible event in the transcript.
//
// Waiting never spins: the loop sleeps in the front end until a message is posted, the next
// running timer falls due, or the user acts.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "sys/message_pump.h"
#include "ui/answer_script.h"
#include "ui/form.h"
#include "ui/front_end.h"
#include "ui/message_box.h"
#include "ui/transcript.h"

namespace zelkor::ui {

class Thread;
class Timer;
struct Answer;
struct UserWait;

class Application final : public sys::MessagePump, private FrontEndHost {
 public:
  struct Setup {
    const platform::Clock* clock = nullptr;  // required; outlives the application
    std::unique_ptr<FrontEnd> frontEnd;      // headless when none
    std::unique_ptr<Transcript> transcript;  // none: nothing is recorded
    std::unique_ptr<AnswerScript> answers;   // none: only the front end's user answers
    std::ostream* diagnostics = nullptr;     // where unmatched answers are reported; std::cerr
  };

  // Becomes the current application and the message pump of the calling thread, which is
  // from then on the user-interface thread.
  explicit Application(Setup setup);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* current();

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }

  // Creates a form owned by the application; the first one created is the main form.
  template <class T, class... Args>
  T& createForm(Args&&... args) {
    FormPtr<T> form(new T(std::forward<Args>(args)...));
    form->afterConstruction();
    T& ref = *form;
    adoptForm(FormPtr<Form>(form.release()));
    return ref;
  }
  Form* mainForm() const { return mainForm_; }
  bool showMainForm() const { return showMainForm_; }
  void setShowMainForm(bool show) { showMainForm_ = show; }

  // Shows the main form (unless told not to, or already terminating) and runs the loop until
  // terminate(). Returns at once without a main form.
  void run();
  // Runs the messages and due timers that are pending now; callable from handlers. On any
  // other thread than the user-interface thread it does nothing.
  void processMessages() { processPending(); }
  // Asks the loop to end; callable from any thread.
  void terminate();
  bool terminated() const { return terminated_.load(); }

  // Queues `message` to run on the user-interface thread; from any thread, without blocking.
  void post(std::function<void()> message);

  // The standard exception display: an error box titled with the application title showing
  // the exception's message (with a closing full stop added as the toolkit does); an object
  // that is not a std::exception shows an empty message.
  void handleException(std::exception_ptr error = std::current_exception());

  // A modal message box; returns kIdOk, kIdCancel, kIdYes, kIdNo... Closed from outside it
  // returns kIdCancel.
  int messageBox(std::string_view text, std::string_view title, BoxType type, BoxButtons buttons,
                 bool topMost = false);
  // The toolkit's standard message dialog: the box titled after its type ("Warning", "Error",
  // "Information", "Confirm").
  ModalResult messageDlg(std::string_view text, BoxType type, BoxButtons buttons);
  // Who closed the last message box, as the transcript says: "answers", "user", "no-input" or
  // "program". A box nobody answered must not be taken for a person's consent.
  const std::string& lastBoxSource() const { return lastBoxSource_; }

  // The top-level window (form or box) with exactly this title, shown windows first and the
  // most recently shown of them first; null when there is none.
  TopLevelWindow* findWindow(std::string_view title) const;
  // Sends the window the close request (the window-close message), synchronously.
  void sendClose(TopLevelWindow& window);
  // findWindow + sendClose; false when no window has the title.
  bool closeWindowTitled(std::string_view title);

  const platform::Clock& clock() const { return clock_; }
  FrontEnd& frontEnd() const { return *frontEnd_; }
  Transcript& transcript() const { return *transcript_; }
  bool isUiThread() const { return std::this_thread::get_id() == uiThread_; }
  // Worker threads started whose completion has not yet run.
  int runningThreads() const;

  // sys::MessagePump
  void processPending() override;
  void waitForWork(std::chrono::steady_clock::time_point realDeadline) override;

 private:
  friend class Form;
  friend class Label;
  friend class Timer;
  friend class Thread;

  // FrontEndHost
  void userLine(std::string line) override;
  void userInputClosed() override;

  void adoptForm(FormPtr<Form> form);
  void registerWindow(TopLevelWindow& window);
  void unregisterWindow(TopLevelWindow& window);
  void raise(TopLevelWindow& window);
  Form* formById(std::uint64_t id) const;
  Form* frontForm() const;
  void formShown(Form& form);
  void formHidden(Form& form);
  void formChanged(Form& form);
  void formDestroyed(Form& form);
  void postPaint(Form& form);
  void postRelease(Form& form);
  void statusChanged(const Form& form, const std::string& text);
  ModalResult runModalForm(Form& form);

  void addTimer(Timer& timer);
  void removeTimer(Timer& timer);
  Timer* timerById(std::uint64_t id) const;
  void fireDueTimers();
  std::optional<std::chrono::steady_clock::time_point> nextTimerDeadline() const;

  std::uint64_t threadStarted(Thread& thread);
  void threadCompleted(std::uint64_t id);
  void threadDestroyed(std::uint64_t id);

  void drainMessages();
  bool queueEmpty() const;
  void waitForEvents(std::optional<std::chrono::steady_clock::time_point> realDeadline);
  template <class F>
  void guarded(F&& f);

  bool quiet(const UserWait& wait) const;
  bool canAskUser() const;
  // Offers `wait` its next answer if one is due; true when a line was taken.
  bool answerIfDue(UserWait& wait);
  void offerAnswer(UserWait& wait);
  void onUserLine(std::string line);
  void applyLine(UserWait& wait, const std::string& line, std::string_view source,
                 std::size_t lineNumber);
  void perform(UserWait& wait, const Answer& answer, std::string_view source);
  void closeUnanswered(UserWait& wait);
  void recordIdle(const Form& form, std::string_view answer, std::string_view source);
  std::string describe(const UserWait& wait) const;

  const platform::Clock& clock_;
  std::unique_ptr<FrontEnd> frontEnd_;
  std::unique_ptr<Transcript> transcript_;
  std::unique_ptr<AnswerScript> answers_;
  std::ostream& diagnostics_;
  std::thread::id uiThread_;
  std::unique_ptr<sys::ScopedThreadPump> pumpRegistration_;

  std::string title_;
  std::vector<FormPtr<Form>> forms_;
  Form* mainForm_ = nullptr;
  bool showMainForm_ = true;
  bool running_ = false;
  bool shuttingDown_ = false;
  std::atomic<bool> terminated_{false};

  mutable std::mutex queueMutex_;
  std::deque<std::function<void()>> queue_;

  std::vector<TopLevelWindow*> windows_;
  std::uint64_t nextWindowId_ = 0;
  std::uint64_t nextZOrder_ = 0;

  std::vector<Timer*> timers_;
  std::uint64_t nextTimerId_ = 0;
  std::uint64_t tickCount_ = 0;

  mutable std::mutex threadsMutex_;
  std::map<std::uint64_t, Thread*> liveThreads_;
  std::uint64_t nextThreadId_ = 0;

  std::vector<UserWait*> waits_;
  std::deque<std::string> typedAhead_;
  bool inputClosed_ = false;
  std::string lastStatus_;
  std::string lastBoxSource_;
  bool statusSeen_ = false;
};

}  // namespace zelkor::ui
