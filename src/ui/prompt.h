#pragma once
// What the program waits for the user on: a message box, a modal form, or the window in front
// while the application has nothing else to do.
namespace zelkor::ui {

class Form;
class MessageBox;

enum class PromptKind { Box, Dialog, Idle };

struct Prompt {
  PromptKind kind = PromptKind::Idle;
  MessageBox* box = nullptr;  // for a box
  Form* form = nullptr;       // the modal form, or the form in front (null when none is shown)
};

}  // namespace zelkor::ui
