/*
 * Turns one trimmed answer line into an Answer by trying "wait", "close" and "select" in that
 * order, then matching the buttons of the message box or the shown form. A line that matches
 * nothing gives an Invalid answer with a readable error, so nothing is thrown. In keyboard mode,
 * fallbacks are tried only after the caption matches fail: an empty line, a 1-based button number,
 * then a single letter.
 */
#include "ui/answer.h"

#include <cctype>
#include <charconv>
#include <initializer_list>
#include <optional>
#include <vector>

#include "ui/accelerator.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/form.h"
#include "ui/message_box.h"

namespace zelkor::ui {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Accepts only a whole decimal int; " 3", "2x", "+2" or an empty string give none, and so does a
// value outside the int range.
std::optional<int> parseIndex(std::string_view s) {
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Joins pieces; also sidesteps a false overlap warning of GCC 12 on `"literal" + std::string`.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out.append(p);
  return out;
}

Answer invalid(std::string error) {
  Answer a;
  a.error = std::move(error);
  return a;
}

Answer pressBox(const BoxButton& b) {
  Answer a;
  a.action = Answer::Action::Press;
  a.boxResult = b.result;
  a.label = b.caption;
  return a;
}

// The label is the caption without its marks, so "&Update" becomes "Update".
Answer pressButton(Button& b) {
  if (!b.usable())
    return invalid(cat({"button \"", stripAccelerator(b.caption()), "\" is disabled"}));
  Answer a;
  a.action = Answer::Action::Press;
  a.button = &b;
  a.label = stripAccelerator(b.caption());
  return a;
}

std::vector<Button*> shownButtons(const Form& form) {
  std::vector<Button*> buttons;
  for (Control* c : form.controls())
    if (auto* b = dynamic_cast<Button*>(c); b && b->showing()) buttons.push_back(b);
  return buttons;
}

Answer select(std::string_view args, Form& form) {
  // "select N" picks in the first usable list; "select NAME N" in the one named.
  std::string_view name;
  std::string_view number = args;
  // Splits at the last space, so a name may hold spaces: "Fruit list 2" gives the name "Fruit
  // list" and the number "2".
  if (const auto space = args.rfind(' '); space != std::string_view::npos) {
    name = trim(args.substr(0, space));
    number = trim(args.substr(space + 1));
  }
  ComboBox* list = nullptr;
  for (Control* c : form.controls()) {
    auto* combo = dynamic_cast<ComboBox*>(c);
    if (!combo || !combo->showing()) continue;
    // Without a name, the first shown and usable list wins. With a name, the first shown list of
    // that name is taken even when it is disabled, so the next check can report that.
    if (name.empty() ? combo->usable() : equalsIgnoringCase(combo->name(), name)) {
      list = combo;
      break;
    }
  }
  if (!list) return invalid(name.empty() ? "no list to select in" : cat({"no list named ", name}));
  if (!list->usable()) return invalid(cat({"list ", list->name(), " is disabled"}));
  const auto index = parseIndex(number);
  if (!index) return invalid(cat({"\"", number, "\" is not a line number"}));
  // Lines count from 0: a list of 3 accepts 0 to 2.
  if (*index < 0 || *index >= list->itemCount())
    return invalid(cat({"list ", list->name(), " has no line ", std::to_string(*index), " (it has ",
                        std::to_string(list->itemCount()), ")"}));
  Answer a;
  a.action = Answer::Action::Select;
  a.list = list;
  a.index = *index;
  a.label = "select " + std::to_string(*index);
  return a;
}

Answer forBox(std::string_view line, const MessageBox& box, bool keyboard) {
  const auto& buttons = box.buttons();
  const std::string plain = stripAccelerator(line);
  // Only the line loses its marks; the box caption is compared as stored, ignoring case.
  for (const auto& b : buttons)
    if (equalsIgnoringCase(b.caption, plain)) return pressBox(b);
  if (keyboard) {
    // An empty line presses the first listed button.
    if (line.empty()) return pressBox(buttons.front());
    if (const auto n = parseIndex(line); n && *n >= 1 && *n <= static_cast<int>(buttons.size()))
      return pressBox(buttons[static_cast<std::size_t>(*n - 1)]);
    // A single character presses the first button whose caption starts with it, ignoring case.
    if (line.size() == 1)
      for (const auto& b : buttons)
        if (equalsIgnoringCase(b.caption.substr(0, 1), line)) return pressBox(b);
  }
  return invalid(cat({"no button \"", line, "\""}));
}

Answer forForm(std::string_view line, Form& form, bool keyboard) {
  const auto buttons = shownButtons(form);
  const std::string plain = stripAccelerator(line);
  // A form button also answers to its control name, compared with the line as typed.
  for (Button* b : buttons)
    if (equalsIgnoringCase(stripAccelerator(b->caption()), plain) ||
        equalsIgnoringCase(b->name(), line))
      return pressButton(*b);
  if (keyboard) {
    if (line.empty()) {
      for (Button* b : buttons)
        if (b->isDefault() && b->usable()) return pressButton(*b);
      return invalid("no default button");
    }
    // Numbers count shown buttons in control order from 1; a disabled one still matches and then
    // yields the disabled error.
    if (const auto n = parseIndex(line); n && *n >= 1 && *n <= static_cast<int>(buttons.size()))
      return pressButton(*buttons[static_cast<std::size_t>(*n - 1)]);
    if (line.size() == 1)
      for (Button* b : buttons)
        if (const auto key = acceleratorKey(b->caption());
            key && *key == std::tolower(static_cast<unsigned char>(line[0])))
          return pressButton(*b);
  }
  return invalid(cat({"no button or control \"", line, "\""}));
}

}  // namespace

Answer interpretAnswer(std::string_view rawLine, const Prompt& prompt, bool keyboard) {
  const std::string_view line = trim(rawLine);
  if (line == "wait") {
    Answer a;
    a.action = Answer::Action::Wait;
    a.label = "wait";
    return a;
  }
  // Only "wait" is accepted with nothing shown; every other line needs the box or form that the
  // prompt names.
  const bool hasTarget =
      prompt.kind == PromptKind::Box ? prompt.box != nullptr : prompt.form != nullptr;
  if (!hasTarget) return invalid("no window is shown");
  if (line == "close") {
    Answer a;
    a.action = Answer::Action::Close;
    a.label = "close";
    return a;
  }
  // The space belongs to the test, so a bare "select" falls through to button matching.
  if (line.substr(0, 7) == "select ") {
    if (prompt.kind == PromptKind::Box) return invalid("a message box has no list");
    return select(trim(line.substr(7)), *prompt.form);
  }
  if (prompt.kind == PromptKind::Box) return forBox(line, *prompt.box, keyboard);
  return forForm(line, *prompt.form, keyboard);
}

}  // namespace zelkor::ui
