#pragma once
// The seam between the application and what presents it. The application tells its front end
// which windows appear, change and go, asks it to put a question to the user, and lets it do
// the blocking wait for events, so a desktop front end can run its toolkit's event loop there.
// The front end only draws and reports: user actions come back as answer lines.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ui/graphics.h"
#include "ui/prompt.h"

namespace zelkor::ui {

class Form;
class MessageBox;

// What a front end may call on the application; both are callable from any thread.
class FrontEndHost {
 public:
  // A line the user typed, or a user action put as an answer line ("cmdUpdate", "select 1",
  // "close"); it goes to what the program waits for, or waits for the next such moment.
  virtual void userLine(std::string line) = 0;
  // The user's input has ended: nobody will answer any more.
  virtual void userInputClosed() = 0;

 protected:
  ~FrontEndHost() = default;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  virtual std::string_view name() const = 0;
  void attach(FrontEndHost* host) { host_ = host; }

  // Blocks the user-interface thread until wake() is called, user input arrives or the
  // deadline passes (none: no deadline). A wake() that came before the call counts.
  virtual void wait(std::optional<std::chrono::steady_clock::time_point> realDeadline) = 0;
  // Any thread; never blocks.
  virtual void wake() = 0;
  // Whether a person can answer now (a terminal with input left, a desktop).
  virtual bool canAskUser() const = 0;

  // Drawing, on the user-interface thread.
  virtual void formShown(const Form&) {}
  virtual void formHidden(const Form&) {}
  virtual void formChanged(const Form&) {}
  virtual void boxShown(const MessageBox&) {}
  virtual void boxClosed(const MessageBox&) {}
  // The status line of `form` (a label marked as such) now reads `text`.
  virtual void statusChanged(const Form& /*form*/, std::string_view /*text*/) {}
  // The program waits for the user on `prompt`; the choice comes back through userLine.
  virtual void ask(const Prompt&) {}
  // A line from the user matched nothing; the prompt stays.
  virtual void answerRejected(std::string_view /*line*/, std::string_view /*reason*/) {}

  virtual TextExtent measureText(const Font& font, std::string_view text) const {
    return approximateTextExtent(font, text);
  }
  virtual TextExtent measureWrapped(const Font& font, std::string_view text, int width) const {
    return approximateWrappedExtent(font, text, width);
  }
  virtual TextExtent screenSize() const { return {1024, 768}; }

 protected:
  FrontEndHost* host() const { return host_; }

 private:
  FrontEndHost* host_ = nullptr;
};

}  // namespace zelkor::ui
