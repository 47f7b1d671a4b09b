#pragma once
// What a form shows at one moment, as the transcript records it and the text front end prints
// it: every control with its text and state, lists with their lines and selection.
#include <optional>
#include <string>
#include <vector>

#include "ui/json.h"

namespace zelkor::ui {

class Form;

struct ControlView {
  std::string name;
  std::string kind;
  std::string text;
  bool marksAccelerator = false;          // an "&" in text marks an accelerator
  bool visible = true;                    // shown, inside shown parents
  bool enabled = true;                    // operable, inside enabled parents
  std::vector<std::string> items;         // lists
  int selected = -1;                      // lists
  std::optional<int> min, max, position;  // progress bars
  std::vector<std::string> lines;         // memos
  std::string picture;                    // images: the picture shown
};

struct FormView {
  std::string name;
  std::string title;
  bool visible = false;
  bool closable = false;  // by its title bar
  std::vector<ControlView> controls;

  // Texts of the visible controls that show one, by control name.
  JsonObject texts() const;
  // Captions of the visible buttons, accelerator marks kept.
  std::vector<std::string> buttons() const;
  std::vector<JsonObject> controlObjects() const;
  // Adds form, title, closable, texts, buttons and controls.
  void addTo(JsonObject& event) const;
};

FormView viewOf(const Form& form);

}  // namespace zelkor::ui
