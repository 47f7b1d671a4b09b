/*
 * Shared dialog helpers: the Japanese font edit, the owner-title lookup, ending a question dialog,
 * and a layout that fits button widths, stacks the visible labels, sizes the client area and
 * centres the buttons beneath.
 */
#include "dialogs/dialog_support.h"

#include <algorithm>

#include "ui/accelerator.h"
#include "ui/application.h"

namespace zelkor::dialogs {

void UseJapaneseFont(ui::Control& control, std::optional<int> points) {
  control.editFont([&](ui::Font& f) {
    f.name = "MS Gothic";
    f.style = {};
    f.charset = ui::kShiftJisCharset;
    if (points) f.setSize(*points);
  });
}

std::string OwnerTitle(const ui::Form& form) {
  const ui::Form* owner = form.owner();
  if (!owner) {
    const ui::Application* app = ui::Application::current();
    owner = app ? app->mainForm() : nullptr;
  }
  // The main form itself keeps its own caption too.
  if (!owner || owner == &form) return form.caption();
  return owner->caption();
}

void CloseAfterAnswer(ui::Form& form) {
  if (!form.isModal()) {
    form.close();
    return;
  }
  // A result the button already set is kept; only a missing one becomes Cancel.
  if (form.modalResult() == ui::ModalResult::None) form.setModalResult(ui::ModalResult::Cancel);
}

void FitButtonWidth(ui::Button& button) {
  const ui::TextExtent text =
      button.form().measureText(button.font(), ui::stripAccelerator(button.caption()));
  // Caption width without the accelerator mark plus 20 pixels, at least 75: a 100-pixel caption
  // gives 120.
  button.setWidth(std::max(75, text.width + 20));
}

int ButtonRowWidth(std::initializer_list<ui::Button*> buttons) {
  int width = 0;
  for (const ui::Button* b : buttons) {
    if (!b->visible()) continue;
    // Spacing goes only between visible buttons: widths 75 and 90 give 175.
    if (width > 0) width += kButtonSpacing;
    width += b->width();
  }
  return width;
}

void CentreButtons(ui::Form& form, int top, std::initializer_list<ui::Button*> buttons) {
  int left = (form.clientWidth() - ButtonRowWidth(buttons)) / 2;
  for (ui::Button* b : buttons) {
    if (!b->visible()) continue;
    b->setBounds(left, top, b->width(), b->height());
    left += b->width() + kButtonSpacing;
  }
}

void StackLayout(ui::Form& form, std::initializer_list<ui::Label*> labels,
                 std::initializer_list<ui::Button*> buttons, int minWidth) {
  for (ui::Button* b : buttons) FitButtonWidth(*b);
  int width = std::max(minWidth, ButtonRowWidth(buttons) + 2 * kMargin);
  int top = kMargin;
  bool first = true;
  for (ui::Label* l : labels) {
    if (!l->visible()) continue;
    if (!first) top += kLabelGap;
    first = false;
    l->setBounds(kMargin, top, l->width(), l->height());
    top += l->height();
    width = std::max(width, l->width() + 2 * kMargin);
  }
  int height = top;
  // With no visible button the gap is skipped and the height ends at the last label.
  if (ButtonRowWidth(buttons) > 0) {
    top += kButtonGap;
    height = top;
    for (const ui::Button* b : buttons)
      if (b->visible()) height = std::max(height, top + b->height());
  }
  // Set before centring, since CentreButtons reads the new client width.
  form.setClientSize(width, height + kMargin);
  CentreButtons(form, top, buttons);
}

}  // namespace zelkor::dialogs
