#pragma once
// Reading one answer line against what the program waits for: which button it presses, which
// line of a list it selects, or whether it closes the window or lets the program go on.
#include <string>
#include <string_view>

#include "ui/prompt.h"

namespace zelkor::ui {

class Button;
class ComboBox;

struct Answer {
  enum class Action { Press, Select, Close, Wait, Invalid };
  Action action = Action::Invalid;
  Button* button = nullptr;  // a form's button to press
  int boxResult = 0;         // the result of a box's button
  ComboBox* list = nullptr;  // the list to select in
  int index = -1;
  std::string label;  // how the transcript names the answer: the caption pressed, "select N"...
  std::string error;  // why the line matches nothing
};

// `keyboard` also admits what only a person at the terminal types: the number of a button as
// listed, its accelerator letter, or an empty line for the default button.
Answer interpretAnswer(std::string_view line, const Prompt& prompt, bool keyboard);

}  // namespace zelkor::ui
