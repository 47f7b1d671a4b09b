#include "ui/gui/form_window.h"

#include <FL/Fl.H>

#include <algorithm>

#include "ui/accelerator.h"
#include "ui/control_geometry.h"
#include "ui/gui/widgets.h"

namespace zelkor::ui::gui {

namespace {

// Controls drawn on the form's surface go under the ones with windows of their own, as on the
// desktop: frames first, then texts and pictures, then buttons, lists, bars and memos. Within a
// layer the form's order stays, which is also the order Tab walks.
int layerOf(const Control& control) {
  const std::string_view kind = control.kind();
  if (kind == "groupbox" || kind == "panel") return 0;
  if (kind == "bevel") return 1;
  if (kind == "label" || kind == "image") return 2;
  return 3;
}

struct Callback {
  FormWindow* window;
  std::string line;
  const ActionSink* sink;
};

}  // namespace

void FormWindow::clientOrigin(const Form& form, int& x, int& y) {
  // The form's outer frame adds equal borders around the client area and the title bar above.
  const int frame = (form.width() - form.clientWidth()) / 2;
  const int title = form.height() - form.clientHeight() - 2 * frame;
  x = form.left() + frame;
  y = form.top() + frame + title;
}

FormWindow::FormWindow(const Form& form, Typesetter& type, ActionSink actions)
    : Fl_Double_Window(0, 0, std::max(1, form.clientWidth()), std::max(1, form.clientHeight())),
      form_(&form),
      type_(type),
      actions_(std::move(actions)) {
  int x = 0, y = 0;
  clientOrigin(form, x, y);
  position(x, y);
  placedLeft_ = form.left();
  placedTop_ = form.top();
  xclass("Zelkor");
  callback([](Fl_Widget* w, void*) {
    // Escape answers only through a cancel button; the window itself ignores it.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    static_cast<FormWindow*>(w)->closeRequested();
  });
  build(form);
  end();
  if (form.isModal()) set_modal();
  if (form.borderStyle() == BorderStyle::None) border(0);
  if (form.borderStyle() != BorderStyle::Sizeable) size_range(w(), h(), w(), h());
  sync(form);
}

FormWindow::~FormWindow() {
  for (Entry& e : entries_) delete static_cast<Callback*>(e.widget->user_data());
}

void FormWindow::build(const Form& form) {
  for (int layer = 0; layer < 4; ++layer) {
    for (const Control* control : form.controls()) {
      if (layerOf(*control) != layer) continue;
      Fl_Widget* widget = nullptr;
      const std::string_view kind = control->kind();
      if (kind == "label")
        widget = new LabelView(type_);
      else if (kind == "button")
        widget = new ButtonView;
      else if (kind == "combobox")
        widget = new ListView;
      else if (kind == "progressbar")
        widget = new ProgressView;
      else if (kind == "memo")
        widget = new MemoView;
      else if (kind == "image")
        widget = new ImageView;
      else if (kind == "bevel")
        widget = new BevelView;
      else if (kind == "groupbox" || kind == "panel")
        widget = new FrameView(type_);
      else
        continue;
      // Buttons and lists answer as the automation contract names their actions.
      std::string line = kind == "combobox" ? "select " + control->name() : control->name();
      widget->user_data(new Callback{this, std::move(line), &actions_});
      widget->callback([](Fl_Widget* w, void* data) {
        auto* c = static_cast<Callback*>(data);
        if (auto* list = dynamic_cast<ListView*>(w)) {
          if (list->value() < 0) return;
          (*c->sink)(c->window, c->line + " " + std::to_string(list->value()));
        } else if (dynamic_cast<ButtonView*>(w)) {
          (*c->sink)(c->window, c->line);
        }
      });
      entries_.push_back({control, widget});
    }
  }
}

Fl_Widget* FormWindow::widgetOf(const Control& control) const {
  for (const Entry& e : entries_)
    if (e.control == &control) return e.widget;
  return nullptr;
}

void FormWindow::closeRequested() {
  if (closable_) actions_(this, "close");
}

void FormWindow::sync(const Form& form) {
  if (form.caption() != (label() ? label() : "")) copy_label(form.caption().c_str());
  if (w() != form.clientWidth() || h() != form.clientHeight()) {
    if (form.borderStyle() != BorderStyle::Sizeable)
      size_range(form.clientWidth(), form.clientHeight(), form.clientWidth(), form.clientHeight());
    size(std::max(1, form.clientWidth()), std::max(1, form.clientHeight()));
  }
  // The program moves the window only when it sets a new place; the user may have moved it.
  if (form.left() != placedLeft_ || form.top() != placedTop_) {
    int x = 0, y = 0;
    clientOrigin(form, x, y);
    position(x, y);
    placedLeft_ = form.left();
    placedTop_ = form.top();
  }
  const Fl_Color background = toolkitColor(form.color());
  color(background);
  cursor(form.cursor() == Cursor::HourGlass ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
  closable_ = form.closableByUser();

  for (const Entry& e : entries_) {
    const Control& c = *e.control;
    Fl_Widget& w = *e.widget;
    int x = 0, y = 0;
    AbsolutePlace(c, x, y);
    int width = c.width(), height = c.height();
    ClipToParents(c, x, y, width, height);
    if (w.x() != x || w.y() != y || w.w() != width || w.h() != height)
      w.resize(x, y, std::max(0, width), std::max(0, height));
    c.showing() ? w.show() : w.hide();
    c.usable() ? w.activate() : w.deactivate();
    if (c.hint().empty())
      w.tooltip(nullptr);
    else if (!w.tooltip() || c.hint() != w.tooltip())
      w.copy_tooltip(c.hint().c_str());

    if (auto* label = dynamic_cast<const Label*>(&c)) {
      static_cast<LabelView&>(w).set(*label, background);
    } else if (auto* button = dynamic_cast<const Button*>(&c)) {
      static_cast<ButtonView&>(w).set(type_, button->font(), button->caption(), button->isDefault(),
                                      button->isCancel());
    } else if (auto* list = dynamic_cast<const ComboBox*>(&c)) {
      static_cast<ListView&>(w).set(type_, *list);
    } else if (auto* bar = dynamic_cast<const ProgressBar*>(&c)) {
      static_cast<ProgressView&>(w).set(*bar);
    } else if (auto* memo = dynamic_cast<const Memo*>(&c)) {
      static_cast<MemoView&>(w).set(type_, *memo);
    } else if (auto* image = dynamic_cast<const Image*>(&c)) {
      // A picture on a panel stands on the panel's colour.
      const auto* panel = dynamic_cast<const Panel*>(image->parent());
      static_cast<ImageView&>(w).set(*image, panel ? toolkitColor(panel->color()) : background);
    } else if (auto* bevel = dynamic_cast<const Bevel*>(&c)) {
      static_cast<BevelView&>(w).set(*bevel);
    } else if (auto* group = dynamic_cast<const GroupBox*>(&c)) {
      static_cast<FrameView&>(w).set(*group, background);
    } else if (auto* panel = dynamic_cast<const Panel*>(&c)) {
      static_cast<FrameView&>(w).set(*panel, background);
    }
  }
  // Texts that shrank or moved leave the places they had: draw the whole window again.
  redraw();
}

}  // namespace zelkor::ui::gui
