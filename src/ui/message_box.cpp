/*
 * Maps box types to their transcript names and standard titles, and button sets to captions with
 * their result codes. It also builds a MessageBox, which expands its button set once, at
 * construction.
 */
#include "ui/message_box.h"

namespace zelkor::ui {

std::string_view boxTypeName(BoxType type) {
  switch (type) {
    case BoxType::Warning:
      return "warning";
    case BoxType::Error:
      return "error";
    case BoxType::Information:
      return "information";
    case BoxType::Question:
      return "question";
    case BoxType::None:
      break;
  }
  // BoxType::None and any value outside the enumerators both end up here.
  return "none";
}

std::string_view standardTitle(BoxType type) {
  switch (type) {
    case BoxType::Warning:
      return "Warning";
    case BoxType::Error:
      return "Error";
    case BoxType::Information:
      return "Information";
    case BoxType::Question:
      return "Confirm";
    case BoxType::None:
      break;
  }
  return "";
}

// Buttons come in display order, with Cancel last wherever it appears; for example, YesNoCancel
// gives the results 6, 7 and 2. A value outside the enumerators gives no buttons.
std::vector<BoxButton> buttonsOf(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::Ok:
      return {{"OK", kIdOk}};
    case BoxButtons::OkCancel:
      return {{"OK", kIdOk}, {"Cancel", kIdCancel}};
    case BoxButtons::YesNo:
      return {{"Yes", kIdYes}, {"No", kIdNo}};
    case BoxButtons::YesNoCancel:
      return {{"Yes", kIdYes}, {"No", kIdNo}, {"Cancel", kIdCancel}};
    case BoxButtons::RetryCancel:
      return {{"Retry", kIdRetry}, {"Cancel", kIdCancel}};
  }
  return {};
}

MessageBox::MessageBox(std::string text, std::string title, BoxType type, BoxButtons buttons,
                       bool topMost)
    : text_(std::move(text)),
      title_(std::move(title)),
      type_(type),
      buttons_(buttonsOf(buttons)),
      topMost_(topMost) {}

}  // namespace zelkor::ui
