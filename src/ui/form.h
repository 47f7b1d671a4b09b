#pragma once
// A form: a top-level window with named controls and designer-style handlers. Forms are plain
// data plus handlers; the application tells its front end what to draw, so tests drive forms
// without a display.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/control.h"
#include "ui/graphics.h"
#include "ui/object.h"
#include "ui/top_level_window.h"

namespace zelkor::ui {

class Application;
class Label;

enum class BorderStyle { None, Single, Sizeable, Dialog, ToolWindow };
enum class FormPosition { Designed, ScreenCenter, OwnerFormCenter, MainFormCenter };
enum class FormStyle { Normal, StayOnTop };

struct BorderIcons {
  bool systemMenu = true;
  bool minimize = true;
  bool maximize = true;
  static BorderIcons none() { return {false, false, false}; }
  static BorderIcons systemMenuOnly() { return {true, false, false}; }
};

// The window menu with its standard entries; removing "Close" takes away the title bar's close
// button, so the user cannot close the window that way.
class SystemMenu {
 public:
  SystemMenu();
  const std::vector<std::string>& items() const { return items_; }
  // Removes the entry at `position`, as deleting a menu item by position does; false when
  // there is no such entry.
  bool removeAt(std::size_t position);
  bool hasClose() const;

 private:
  std::vector<std::string> items_;
};

class Form;
struct FormDeleter {
  void operator()(Form* form) const;
};
// A form that raises OnDestroy before it goes and takes its owned forms with it.
template <class T>
using FormPtr = std::unique_ptr<T, FormDeleter>;

class Form : public Object, public TopLevelWindow {
 public:
  explicit Form(std::string name, Form* owner = nullptr);
  ~Form() override;

  const std::string& name() const { return name_; }
  Form* owner() const { return owner_; }

  const std::string& caption() const { return caption_; }
  void setCaption(std::string caption);

  // Client area and outer frame in pixels; the frame adds the border and the title bar.
  int clientWidth() const { return clientWidth_; }
  int clientHeight() const { return clientHeight_; }
  void setClientSize(int width, int height);
  int width() const;
  int height() const;
  void setWidth(int width);
  void setHeight(int height);
  int left() const { return left_; }
  int top() const { return top_; }
  void setPlace(int left, int top);

  FormPosition position() const { return position_; }
  void setPosition(FormPosition p) { position_ = p; }
  BorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(BorderStyle s) { borderStyle_ = s; }
  const BorderIcons& borderIcons() const { return borderIcons_; }
  void setBorderIcons(BorderIcons icons) { borderIcons_ = icons; }
  FormStyle formStyle() const { return formStyle_; }
  void setFormStyle(FormStyle s) { formStyle_ = s; }
  bool topMost() const { return formStyle_ == FormStyle::StayOnTop; }
  SystemMenu& systemMenu() { return systemMenu_; }
  const SystemMenu& systemMenu() const { return systemMenu_; }
  // Whether the user can close the window by its title bar.
  bool closableByUser() const;

  // The font controls start with. Changing it also changes every control still using the
  // form's font, as controls with the designer's parent font follow their form.
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  Color color() const { return color_; }
  void setColor(Color c) { color_ = c; }
  Cursor cursor() const { return cursor_; }
  void setCursor(Cursor c) { cursor_ = c; }

  bool visible() const { return visible_; }
  void setVisible(bool visible) { visible ? show() : hide(); }
  void show();
  void hide();
  // Shows the form and runs a message loop until its modal result is set or it is closed.
  ModalResult showModal();
  bool isModal() const { return modal_; }
  ModalResult modalResult() const { return modalResult_; }
  void setModalResult(ModalResult r) { modalResult_ = r; }
  // Close as the title bar does: a modal form ends with Cancel; otherwise OnCloseQuery and
  // OnClose decide, and closing the main form ends the application.
  void close();
  // Frees the form once the messages already queued have run (when someone owns it).
  void release();
  // A release is on its way: the form is as good as gone.
  bool releasePending() const { return releasePending_; }
  // Paints now (OnPaint), or at the next message processing.
  void repaint();
  void invalidate();

  NotifyEvent onCreate;
  NotifyEvent onShow;
  NotifyEvent onPaint;
  NotifyEvent onDestroy;
  CloseEvent onClose;
  CloseQueryEvent onCloseQuery;

  // Controls in the order they were created.
  const std::vector<Control*>& controls() const { return controls_; }
  Control* findControl(std::string_view name) const;

  // Creates a form owned by this one: destroyed with it, or when it frees itself.
  template <class T, class... Args>
  T& createOwnedForm(Args&&... args) {
    auto form = FormPtr<T>(new T(std::forward<Args>(args)...));
    form->afterConstruction();
    T& ref = *form;
    owned_.push_back(FormPtr<Form>(form.release()));
    return ref;
  }

  // Raises OnCreate; the application, createOwnedForm and makeForm call it once the derived
  // constructor has finished.
  void afterConstruction();
  // Raises OnDestroy and destroys the owned forms, newest first, while the derived form still
  // exists; FormDeleter calls it.
  void beforeDestruction();

  // TopLevelWindow
  std::string title() const override { return caption_; }
  bool isShowing() const override { return visible_; }
  void closeRequest() override { close(); }

  // Text extents as the front end measures them.
  TextExtent measureText(const Font& font, std::string_view text) const;
  TextExtent measureWrapped(const Font& font, std::string_view text, int width) const;

 private:
  friend class Control;
  friend class Label;
  friend class Application;
  void addControl(Control& c) { controls_.push_back(&c); }
  void removeControl(Control& c);
  void controlChanged(Control& c, bool graphic);
  void statusLineChanged(Label& label);
  void placeOnShow();
  void closeModal();
  bool destroyOwned(Form& form);
  int frameWidth() const;
  int captionHeight() const;

  Application* app_;
  std::string name_;
  Form* owner_;
  std::string caption_;
  int clientWidth_ = 300;
  int clientHeight_ = 200;
  int left_ = 0;
  int top_ = 0;
  FormPosition position_ = FormPosition::Designed;
  BorderStyle borderStyle_ = BorderStyle::Sizeable;
  BorderIcons borderIcons_;
  FormStyle formStyle_ = FormStyle::Normal;
  SystemMenu systemMenu_;
  Font font_;
  Color color_ = clBtnFace;
  Cursor cursor_ = Cursor::Default;
  bool visible_ = false;
  bool modal_ = false;
  bool destroying_ = false;
  bool paintPending_ = false;
  bool releasePending_ = false;
  ModalResult modalResult_ = ModalResult::None;
  std::vector<Control*> controls_;
  std::vector<FormPtr<Form>> owned_;
};

// Creates a form that the caller owns, for dialogs created on demand.
template <class T, class... Args>
FormPtr<T> makeForm(Args&&... args) {
  FormPtr<T> form(new T(std::forward<Args>(args)...));
  form->afterConstruction();
  return form;
}

}  // namespace zelkor::ui
