// The answers file (ZELKOR_ANSWERS): the fuzz bytes are its content. Every line the script
// gives is read against each kind of prompt the program waits on: message boxes with each set
// of buttons, a form with buttons (one disabled, one hidden) and two lists (one disabled), and
// no window at all, as read from the file and as typed at the terminal. Nothing may crash; an
// answer either does something or says why not.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/answer.h"
#include "ui/answer_script.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/form.h"
#include "ui/message_box.h"
#include "ui/prompt.h"

using namespace zelkor::ui;

namespace {

struct Prompts {
  Prompts() : form(makeForm<Form>("frmFuzz")) {
    ok = std::make_unique<Button>(*form, "btnOk");
    ok->setKind(ButtonKind::Ok);
    cancel = std::make_unique<Button>(*form, "btnCancel", "&Cancel");
    cancel->setEnabled(false);
    hidden = std::make_unique<Button>(*form, "btnHidden", "&Hidden");
    hidden->setVisible(false);
    drives = std::make_unique<ComboBox>(*form, "cboDrives");
    drives->setItems({"D:\\ DVDRW 18X18X12X", "E:\\ DVDRW 18X18X12X"});
    languages = std::make_unique<ComboBox>(*form, "cboLanguages");
    languages->setItems({"English"});
    languages->setEnabled(false);
    for (const BoxButtons set : {BoxButtons::Ok, BoxButtons::OkCancel, BoxButtons::YesNo,
                                 BoxButtons::YesNoCancel, BoxButtons::RetryCancel}) {
      boxes.push_back(std::make_unique<MessageBox>("text", "title", BoxType::Question, set, false));
    }
  }
  FormPtr<Form> form;
  std::unique_ptr<Button> ok, cancel, hidden;
  std::unique_ptr<ComboBox> drives, languages;
  std::vector<std::unique_ptr<MessageBox>> boxes;
};

void Check(const Answer& answer) {
  switch (answer.action) {
    case Answer::Action::Invalid:
      if (answer.error.empty()) __builtin_trap();
      break;
    case Answer::Action::Select:
      if (answer.list == nullptr || answer.index < 0 || answer.index >= answer.list->itemCount())
        __builtin_trap();
      break;
    case Answer::Action::Press:
      if (answer.button != nullptr && !answer.button->usable()) __builtin_trap();
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Prompts prompts;
  AnswerScript script(std::string_view(reinterpret_cast<const char*>(data), size), "answers");
  std::size_t lastNumber = 0;
  while (auto line = script.next()) {
    if (line->number <= lastNumber || line->text.empty() || line->text.front() == '#')
      __builtin_trap();
    lastNumber = line->number;
    for (const bool keyboard : {false, true}) {
      Check(interpretAnswer(line->text, Prompt{PromptKind::Idle, nullptr, nullptr}, keyboard));
      Check(interpretAnswer(line->text, Prompt{PromptKind::Dialog, nullptr, prompts.form.get()},
                            keyboard));
      for (const auto& box : prompts.boxes) {
        Check(interpretAnswer(line->text, Prompt{PromptKind::Box, box.get(), nullptr}, keyboard));
      }
    }
  }
  return 0;
}
