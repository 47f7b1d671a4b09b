#pragma once
// A modal message box: a type, buttons, title and text. It returns the Windows button results
// (OK 1, Cancel 2, Yes 6, No 7); closed from outside it returns Cancel.
#include <string>
#include <string_view>
#include <vector>

#include "ui/top_level_window.h"

namespace zelkor::ui {

enum class BoxType { None, Warning, Error, Information, Question };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

struct BoxButton {
  std::string caption;
  int result;
};

// "warning", "error", "information", "question" or "none", as the transcript names them.
std::string_view boxTypeName(BoxType type);
// The titles of the toolkit's standard message dialogs: "Warning", "Error", "Information",
// "Confirm"; empty for a box without a type.
std::string_view standardTitle(BoxType type);
std::vector<BoxButton> buttonsOf(BoxButtons buttons);

class MessageBox final : public TopLevelWindow {
 public:
  MessageBox(std::string text, std::string title, BoxType type, BoxButtons buttons, bool topMost);

  const std::string& text() const { return text_; }
  BoxType type() const { return type_; }
  const std::vector<BoxButton>& buttons() const { return buttons_; }
  bool topMost() const { return topMost_; }

  bool finished() const { return result_ != 0; }
  int result() const { return result_; }
  void finish(int result) { result_ = result; }

  std::string title() const override { return title_; }
  bool isShowing() const override { return !finished(); }
  void closeRequest() override {
    if (!finished()) finish(kIdCancel);
  }

 private:
  std::string text_;
  std::string title_;
  BoxType type_;
  std::vector<BoxButton> buttons_;
  bool topMost_;
  int result_ = 0;
};

}  // namespace zelkor::ui
