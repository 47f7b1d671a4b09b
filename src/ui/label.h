#pragma once
// A static text. Like the designer's labels it sizes itself to its caption unless told not to,
// and a label marked as the status line reports every new caption to the transcript. As with
// the designer's labels, an "&" in the caption marks an accelerator unless told otherwise:
// labels that show messages, statuses or values turn that off, so that "Disc & Tray" shows
// its "&".
#include "ui/control.h"

namespace zelkor::ui {

class Label : public Control {
 public:
  Label(Form& form, std::string name, std::string caption = {});

  std::string_view kind() const override { return "label"; }
  std::string text() const override { return caption_; }
  bool marksAccelerator() const override { return showAccelChar_; }

  const std::string& caption() const { return caption_; }
  void setCaption(std::string caption);

  // On by default: width and height follow the caption (only the height when word-wrapped).
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool on);
  bool wordWrap() const { return wordWrap_; }
  void setWordWrap(bool on);
  Alignment alignment() const { return alignment_; }
  void setAlignment(Alignment a);
  bool transparent() const { return transparent_; }
  void setTransparent(bool on) { transparent_ = on; }

  // On by default: "&" marks the accelerator; off: every "&" is shown as written.
  bool showAccelChar() const { return showAccelChar_; }
  void setShowAccelChar(bool on);

  bool isStatusLine() const { return statusLine_; }
  void setStatusLine(bool on) { statusLine_ = on; }

 protected:
  void textOrFontChanged() override;
  bool isGraphic() const override { return true; }

 private:
  std::string caption_;
  bool autoSize_ = true;
  bool wordWrap_ = false;
  bool transparent_ = false;
  bool statusLine_ = false;
  bool showAccelChar_ = true;
  Alignment alignment_ = Alignment::Left;
};

}  // namespace zelkor::ui
