/*
 * Holds a label's caption and layout flags. Whenever the caption, auto-size, wrapping or
 * accelerator display changes, it re-measures through the form and then calls changed();
 * setCaption also reports a status-line label's new caption to the form.
 */
#include "ui/label.h"

#include "ui/accelerator.h"
#include "ui/form.h"

namespace zelkor::ui {

Label::Label(Form& form, std::string name, std::string caption)
    : Control(form, std::move(name)), caption_(std::move(caption)) {
  textOrFontChanged();
}

void Label::setCaption(std::string caption) {
  // An unchanged caption returns early: no resize, no changed() and no status-line report.
  if (caption == caption_) return;
  caption_ = std::move(caption);
  textOrFontChanged();
  changed();
  if (statusLine_) form().statusLineChanged(*this);
}

void Label::setAutoSize(bool on) {
  autoSize_ = on;
  textOrFontChanged();
  changed();
}

void Label::setWordWrap(bool on) {
  wordWrap_ = on;
  textOrFontChanged();
  changed();
}

void Label::setShowAccelChar(bool on) {
  showAccelChar_ = on;
  textOrFontChanged();
  changed();
}

void Label::setAlignment(Alignment a) {
  // Alignment does not affect the size, so there is no re-measuring.
  alignment_ = a;
  changed();
}

void Label::textOrFontChanged() {
  if (!autoSize_) return;
  // Measures the text as shown, with the accelerator marking handled by showAccelChar_, so the
  // measured extent matches what is drawn.
  const std::string shown = shownText(caption_, showAccelChar_);
  const TextExtent extent =
      wordWrap_ ? form().measureWrapped(font(), shown, width()) : form().measureText(font(), shown);
  // Word-wrapped, the width is kept and the height comes from wrapping at that width; otherwise
  // both come from the single-line extent.
  resize(wordWrap_ ? width() : extent.width, extent.height);
}

}  // namespace zelkor::ui
