#pragma once
// The toolkit widgets that show the forms' controls. Each takes a copy of what its control shows
// (set) and draws that; user actions leave through the callback the window gives it.
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Widget.H>

#include <optional>
#include <string>
#include <vector>

#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/decorations.h"
#include "ui/gui/typesetter.h"
#include "ui/label.h"
#include "ui/memo.h"
#include "ui/message_box.h"
#include "ui/progress_bar.h"

namespace zelkor::ui::gui {

// The standard pictures: the message boxes' icons, also shown by image controls.
void drawIcon(BoxType type, int x, int y);
// The icon a picture name stands for ("warning", "error", "information", "question").
BoxType iconOfPicture(std::string_view picture);

class LabelView : public Fl_Widget {
 public:
  explicit LabelView(Typesetter& type);
  void set(const Label& label, Fl_Color background);
  void draw() override;

  // What it draws: the lines of its text, and which byte of the first one is underlined as the
  // accelerator.
  const std::vector<std::string>& lines() const { return block_.lines; }
  std::optional<std::size_t> acceleratorMark() const { return mark_; }

 private:
  Typesetter& type_;
  TextBlock block_;
  Alignment alignment_ = Alignment::Left;
  Fl_Color text_ = FL_BLACK;
  Fl_Color background_ = FL_BACKGROUND_COLOR;
  bool underline_ = false;
  bool enabled_ = true;
  std::optional<std::size_t> mark_;
};

// A push button: the accelerator of its caption, Enter for the default button and for the
// focused one, Escape for the cancel button.
class ButtonView : public Fl_Button {
 public:
  ButtonView();
  void set(Typesetter& type, const Font& font, std::string_view caption, bool isDefault,
           bool isCancel);
  int handle(int event) override;
  void draw() override;

 private:
  std::string label_;
  bool default_ = false;
  bool cancel_ = false;
};

class ListView : public Fl_Choice {
 public:
  ListView();
  void set(Typesetter& type, const ComboBox& list);

 private:
  std::vector<std::string> labels_;
  std::vector<Fl_Menu_Item> items_;
};

class ProgressView : public Fl_Widget {
 public:
  ProgressView();
  void set(const ProgressBar& bar);
  void draw() override;

 private:
  int min_ = 0, max_ = 100, position_ = 0;
  bool smooth_ = false;
};

class MemoView : public Fl_Multiline_Output {
 public:
  MemoView();
  void set(Typesetter& type, const Memo& memo);

 private:
  std::string text_;
};

class ImageView : public Fl_Widget {
 public:
  ImageView();
  void set(const Image& image, Fl_Color background);
  void draw() override;

 private:
  std::string picture_;
  BoxType icon_ = BoxType::None;
  bool center_ = false;
};

class BevelView : public Fl_Widget {
 public:
  BevelView();
  void set(const Bevel& bevel);
  void draw() override;

 private:
  BevelShape shape_ = BevelShape::Box;
  BevelCut cut_ = BevelCut::Lowered;
};

// A group box or a panel: a frame with a caption.
class FrameView : public Fl_Widget {
 public:
  explicit FrameView(Typesetter& type);
  void set(const GroupBox& group, Fl_Color background);
  void set(const Panel& panel, Fl_Color background);
  void draw() override;

 private:
  Typesetter& type_;
  TextBlock caption_;
  bool group_ = true;
  BevelCut cut_ = BevelCut::Raised;
  bool singleBorder_ = false;
  Fl_Color text_ = FL_BLACK;
  Fl_Color background_ = FL_BACKGROUND_COLOR;
};

}  // namespace zelkor::ui::gui
