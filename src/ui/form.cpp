/*
 * Forms register with the current Application when built and report to it as they show, hide,
 * change, close and die, while the application's front end does the drawing. Ownership runs
 * through FormPtr: FormDeleter calls beforeDestruction before delete, so OnDestroy and the
 * teardown of owned forms happen while the derived object is still whole. showModal runs the
 * application's modal loop, and close and closeModal let OnCloseQuery and OnClose decide the
 * outcome. The outer size is the client size plus a frame and title bar that depend on the border
 * style.
 */
#include "ui/form.h"

#include <algorithm>
#include <stdexcept>

#include "ui/application.h"
#include "ui/label.h"

namespace zelkor::ui {

SystemMenu::SystemMenu()
    : items_{"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "-", "&Close\tAlt+F4"} {}

bool SystemMenu::removeAt(std::size_t position) {
  if (position >= items_.size()) return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  return true;
}

bool SystemMenu::hasClose() const {
  // Only this exact text counts as the Close entry.
  return std::find(items_.begin(), items_.end(), "&Close\tAlt+F4") != items_.end();
}

void FormDeleter::operator()(Form* form) const {
  if (!form) return;
  form->beforeDestruction();
  delete form;
}

Form::Form(std::string name, Form* owner)
    : app_(Application::current()), name_(std::move(name)), owner_(owner) {
  if (app_) app_->registerWindow(*this);
}

// If beforeDestruction already ran, owned_ is empty here; otherwise each owned form still goes
// through FormDeleter.
Form::~Form() {
  owned_.clear();
  if (app_) app_->formDestroyed(*this);
}

void Form::afterConstruction() {
  if (onCreate) onCreate(*this);
}

void Form::beforeDestruction() {
  // The destroying_ flag makes OnDestroy run at most once, however many paths call this.
  if (destroying_) return;
  destroying_ = true;
  if (onDestroy) onDestroy(*this);
  // Each form is moved out and popped before it dies at the end of the iteration, so owned_ never
  // holds an entry for a form being destroyed. This also tears the forms down newest first.
  while (!owned_.empty()) {
    FormPtr<Form> form = std::move(owned_.back());
    owned_.pop_back();
  }
}

bool Form::destroyOwned(Form& form) {
  const auto it = std::find_if(owned_.begin(), owned_.end(),
                               [&](const FormPtr<Form>& p) { return p.get() == &form; });
  if (it == owned_.end()) return false;
  // Same pattern: the entry is erased first, and the form is destroyed when doomed goes out of
  // scope.
  FormPtr<Form> doomed = std::move(*it);
  owned_.erase(it);
  return true;
}

void Form::setFont(const Font& font) {
  // The old font is kept so that only controls still matching it follow the change; controls given
  // their own font keep it.
  const Font previous = font_;
  font_ = font;
  for (Control* c : controls_)
    if (c->font() == previous) c->setFont(font);
}

void Form::setCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  if (app_ && visible_) app_->formChanged(*this);
}

// For example, the default Sizeable form with a 300x200 client area is 300+2*4=308 wide and
// 200+8+19=227 high.
int Form::frameWidth() const {
  switch (borderStyle_) {
    case BorderStyle::None:
      return 0;
    case BorderStyle::Sizeable:
      return 4;
    default:
      return 3;
  }
}

int Form::captionHeight() const {
  switch (borderStyle_) {
    case BorderStyle::None:
      return 0;
    case BorderStyle::ToolWindow:
      return 16;
    default:
      return 19;
  }
}

void Form::setClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  if (app_ && visible_) app_->formChanged(*this);
}

int Form::width() const {
  return clientWidth_ + 2 * frameWidth();
}
int Form::height() const {
  return clientHeight_ + 2 * frameWidth() + captionHeight();
}
void Form::setWidth(int width) {
  setClientSize(width - 2 * frameWidth(), clientHeight_);
}
void Form::setHeight(int height) {
  setClientSize(clientWidth_, height - 2 * frameWidth() - captionHeight());
}

void Form::setPlace(int left, int top) {
  left_ = left;
  top_ = top;
  if (app_ && visible_) app_->formChanged(*this);
}

bool Form::closableByUser() const {
  return borderStyle_ != BorderStyle::None && borderIcons_.systemMenu && systemMenu_.hasClose();
}

void Form::placeOnShow() {
  // Without an application, centring uses a 1024x768 screen.
  const TextExtent screen = app_ ? app_->frontEnd().screenSize() : TextExtent{1024, 768};
  const Form* around = nullptr;
  switch (position_) {
    case FormPosition::Designed:
      return;
    case FormPosition::ScreenCenter:
      break;
    case FormPosition::OwnerFormCenter:
      around = owner_;
      break;
    case FormPosition::MainFormCenter:
      around = app_ ? app_->mainForm() : nullptr;
      break;
  }
  // A missing reference form, or the form itself (a main form set to MainFormCenter), falls back
  // to the screen. Example: a 308x227 form on 1024x768 goes to (358, 270).
  if (around && around != this) {
    left_ = around->left() + (around->width() - width()) / 2;
    top_ = around->top() + (around->height() - height()) / 2;
  } else {
    left_ = (screen.width - width()) / 2;
    top_ = (screen.height - height()) / 2;
  }
}

void Form::show() {
  if (visible_) {
    if (app_) app_->raise(*this);
    return;
  }
  visible_ = true;
  // The position is computed before OnShow, so the handler can still move the form.
  placeOnShow();
  if (app_) app_->raise(*this);
  // As with the toolkit, OnShow runs before the window appears.
  if (onShow) onShow(*this);
  // If OnShow hid the form, the front end never hears that it was shown.
  if (!visible_ || !app_) return;
  app_->formShown(*this);
  invalidate();
}

void Form::hide() {
  if (!visible_) return;
  visible_ = false;
  if (app_) app_->formHidden(*this);
}

ModalResult Form::showModal() {
  if (!app_) throw std::logic_error("a modal form needs the application's message loop");
  if (visible_ || modal_) throw std::logic_error("cannot make a visible window modal");
  modal_ = true;
  modalResult_ = ModalResult::None;
  // This guard hides the form and clears modal_ whether the loop returns normally or throws.
  struct Reset {
    Form& f;
    ~Reset() {
      f.hide();
      f.modal_ = false;
    }
  } reset{*this};
  show();
  return app_->runModalForm(*this);
}

void Form::close() {
  if (modal_) {
    // A modal form only records Cancel here; handlers are not consulted.
    modalResult_ = ModalResult::Cancel;
    return;
  }
  bool canClose = true;
  if (onCloseQuery) onCloseQuery(*this, canClose);
  if (!canClose) return;
  CloseAction action = CloseAction::Hide;
  if (onClose) onClose(*this, action);
  if (action == CloseAction::None) return;
  // Closing the main form ends the application.
  if (app_ && app_->mainForm() == this) {
    app_->terminate();
    return;
  }
  if (action == CloseAction::Free)
    release();
  else
    hide();
}

void Form::closeModal() {
  bool canClose = true;
  if (onCloseQuery) onCloseQuery(*this, canClose);
  CloseAction action = CloseAction::None;
  if (canClose) {
    action = CloseAction::Hide;
    if (onClose) onClose(*this, action);
  }
  // A veto, or OnClose choosing None, resets the result to None. Hide does nothing here; the
  // hiding is done by showModal's guard.
  if (action == CloseAction::None)
    modalResult_ = ModalResult::None;
  else if (action == CloseAction::Free)
    release();
}

void Form::release() {
  // The flag is set even without an application, in which case the form is only hidden.
  releasePending_ = true;
  if (app_)
    app_->postRelease(*this);
  else
    hide();
}

void Form::repaint() {
  if (visible_ && onPaint) onPaint(*this);
}

void Form::invalidate() {
  if (app_ && visible_) app_->postPaint(*this);
}

Control* Form::findControl(std::string_view name) const {
  for (Control* c : controls_)
    if (c->name() == name) return c;
  return nullptr;
}

void Form::removeControl(Control& c) {
  // Removes every entry pointing to c.
  std::erase(controls_, &c);
}

void Form::controlChanged(Control&, bool graphic) {
  // Changes made while the form is hidden are not reported.
  if (!app_ || !visible_) return;
  app_->formChanged(*this);
  if (graphic) invalidate();
}

void Form::statusLineChanged(Label& label) {
  if (app_) app_->statusChanged(*this, label.caption());
}

TextExtent Form::measureText(const Font& font, std::string_view text) const {
  return app_ ? app_->frontEnd().measureText(font, text) : approximateTextExtent(font, text);
}

TextExtent Form::measureWrapped(const Font& font, std::string_view text, int width) const {
  return app_ ? app_->frontEnd().measureWrapped(font, text, width)
              : approximateWrappedExtent(font, text, width);
}

}  // namespace zelkor::ui
