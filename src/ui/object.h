#pragma once
// The common base of everything that raises events, so that every handler receives its sender
// the way designer-style handlers do.
#include <functional>

namespace zelkor::ui {

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;
};

using NotifyEvent = std::function<void(Object& sender)>;

// The outcome of a modal form; the values are those of the Windows dialog results, which is
// also what message boxes return.
enum class ModalResult : int {
  None = 0,
  Ok = 1,
  Cancel = 2,
  Abort = 3,
  Retry = 4,
  Ignore = 5,
  Yes = 6,
  No = 7,
  All = 8,
  NoToAll = 9,
  YesToAll = 10,
};

// What closing a form does, as its OnClose handler may decide.
enum class CloseAction { None, Hide, Free, Minimize };
using CloseEvent = std::function<void(Object& sender, CloseAction& action)>;
using CloseQueryEvent = std::function<void(Object& sender, bool& canClose)>;

}  // namespace zelkor::ui
