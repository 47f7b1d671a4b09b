/*
 * Takes a snapshot of a form as plain FormView and ControlView values, then encodes it into
 * JsonObjects for an event. viewOf copies the state every control has, and adds list, progress,
 * memo or image fields according to the control's dynamic type. The encoding helpers read only the
 * snapshot, never the form.
 */
#include "ui/form_view.h"

#include "ui/combo_box.h"
#include "ui/decorations.h"
#include "ui/form.h"
#include "ui/memo.h"
#include "ui/progress_bar.h"

namespace zelkor::ui {

FormView viewOf(const Form& form) {
  FormView view;
  view.name = form.name();
  view.title = form.caption();
  view.visible = form.visible();
  view.closable = form.closableByUser();
  for (const Control* c : form.controls()) {
    ControlView cv;
    cv.name = c->name();
    cv.kind = std::string(c->kind());
    cv.text = c->text();
    cv.marksAccelerator = c->marksAccelerator();
    cv.visible = c->showing();
    cv.enabled = c->usable();
    // The casts are tried in order and the first match wins, so each control gets at most one set
    // of extra fields.
    if (auto* list = dynamic_cast<const ComboBox*>(c)) {
      cv.items = list->items();
      cv.selected = list->itemIndex();
    } else if (auto* bar = dynamic_cast<const ProgressBar*>(c)) {
      cv.min = bar->min();
      cv.max = bar->max();
      cv.position = bar->position();
    } else if (auto* memo = dynamic_cast<const Memo*>(c)) {
      cv.lines = memo->lines();
    } else if (auto* image = dynamic_cast<const Image*>(c)) {
      cv.picture = image->picture();
    }
    view.controls.push_back(std::move(cv));
  }
  return view;
}

JsonObject FormView::texts() const {
  JsonObject texts;
  for (const auto& c : controls)
    if (c.visible && !c.text.empty()) texts.text(c.name, c.text);
  return texts;
}

std::vector<std::string> FormView::buttons() const {
  std::vector<std::string> captions;
  for (const auto& c : controls)
    if (c.visible && c.kind == "button") captions.push_back(c.text);
  return captions;
}

std::vector<JsonObject> FormView::controlObjects() const {
  std::vector<JsonObject> encoded;
  for (const auto& c : controls) {
    JsonObject o;
    o.text("name", c.name).text("kind", c.kind).text("text", c.text);
    o.boolean("visible", c.visible).boolean("enabled", c.enabled);
    // The extra fields are chosen by the kind string the control reported, not by the casts that
    // filled them.
    if (c.kind == "combobox") o.strings("items", c.items).number("selected", c.selected);
    // viewOf sets position only together with min and max, so dereferencing them here is
    // consistent.
    if (c.position) o.number("min", *c.min).number("max", *c.max).number("position", *c.position);
    if (c.kind == "memo") o.strings("lines", c.lines);
    if (c.kind == "image") o.text("picture", c.picture);
    encoded.push_back(o);
  }
  return encoded;
}

void FormView::addTo(JsonObject& event) const {
  event.text("form", name).text("title", title).boolean("closable", closable);
  // texts and buttons cover visible controls only, while controls includes every control.
  event.object("texts", texts())
      .strings("buttons", buttons())
      .objects("controls", controlObjects());
}

}  // namespace zelkor::ui
