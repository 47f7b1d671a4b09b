#pragma once
// The common part of every control placed on a form: its name, place, state and font. Controls
// are members of their form class and register with the form in declaration order.
#include <string>
#include <string_view>

#include "ui/graphics.h"
#include "ui/object.h"

namespace zelkor::ui {

class Form;

class Control : public Object {
 public:
  Control(Form& form, std::string name);
  ~Control() override;

  const std::string& name() const { return name_; }
  Form& form() const { return form_; }
  // A short lower-case word that names the kind of control ("label", "button", ...).
  virtual std::string_view kind() const = 0;
  // The text the control shows: a caption, the selected item, the lines of a memo; else empty.
  virtual std::string text() const { return {}; }
  // Whether an "&" in text() marks an accelerator (shown as an underline, "&&" as "&") rather
  // than standing for itself.
  virtual bool marksAccelerator() const { return false; }

  // Place and size in pixels, relative to the parent control or the form's client area.
  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void setLeft(int v) { setBounds(v, top_, width_, height_); }
  void setTop(int v) { setBounds(left_, v, width_, height_); }
  void setWidth(int v) { setBounds(left_, top_, v, height_); }
  void setHeight(int v) { setBounds(left_, top_, width_, v); }
  void setBounds(int left, int top, int width, int height);

  // A control on a panel or group box moves and hides with it.
  Control* parent() const { return parent_; }
  void setParent(Control* parent);

  bool visible() const { return visible_; }
  void setVisible(bool visible);
  // Visible itself and inside visible parents (the form's own visibility aside).
  bool showing() const;
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Enabled itself and inside enabled parents: whether the user can operate it.
  bool usable() const;

  const Font& font() const { return font_; }
  void setFont(const Font& font);
  template <class Edit>
  void editFont(Edit&& edit) {
    Font f = font_;
    edit(f);
    setFont(f);
  }
  Color color() const { return color_; }
  void setColor(Color color);
  const std::string& hint() const { return hint_; }
  void setHint(std::string hint);
  Cursor cursor() const { return cursor_; }
  void setCursor(Cursor cursor);

 protected:
  // Reports a change to the form, which tells the front end; graphic controls are drawn by
  // the form itself, so their changes also make it paint again.
  void changed();
  // Lets a control recompute its size after its text or font changed.
  virtual void textOrFontChanged() {}
  // Controls drawn on the form's surface rather than in a window of their own.
  virtual bool isGraphic() const { return false; }
  // Changes the size without reporting; for automatic sizing.
  void resize(int width, int height) {
    width_ = width;
    height_ = height;
  }

 private:
  Form& form_;
  std::string name_;
  Control* parent_ = nullptr;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  Font font_;
  Color color_ = clBtnFace;
  std::string hint_;
  Cursor cursor_ = Cursor::Default;
};

}  // namespace zelkor::ui
