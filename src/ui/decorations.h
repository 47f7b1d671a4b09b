#pragma once
// Controls that only show something: pictures, frames and containers. The user cannot operate
// them; they matter for what is visible.
#include "ui/control.h"

namespace zelkor::ui {

// A picture, named by the resource it shows (the front end decides how to draw it).
class Image : public Control {
 public:
  Image(Form& form, std::string name, std::string picture = {});
  std::string_view kind() const override { return "image"; }
  const std::string& picture() const { return picture_; }
  void setPicture(std::string picture);
  bool stretch() const { return stretch_; }
  void setStretch(bool on) { stretch_ = on; }
  bool center() const { return center_; }
  void setCenter(bool on) { center_ = on; }

 protected:
  bool isGraphic() const override { return true; }

 private:
  std::string picture_;
  bool stretch_ = false;
  bool center_ = false;
};

enum class BevelCut { None, Lowered, Raised };

// A container with an optional caption and a bevelled or single-line border.
class Panel : public Control {
 public:
  Panel(Form& form, std::string name, std::string caption = {});
  std::string_view kind() const override { return "panel"; }
  std::string text() const override { return caption_; }
  bool marksAccelerator() const override { return true; }
  const std::string& caption() const { return caption_; }
  void setCaption(std::string caption);
  BevelCut bevelOuter() const { return bevelOuter_; }
  void setBevelOuter(BevelCut b) { bevelOuter_ = b; }
  bool singleBorder() const { return singleBorder_; }
  void setSingleBorder(bool on) { singleBorder_ = on; }

 private:
  std::string caption_;
  BevelCut bevelOuter_ = BevelCut::Raised;
  bool singleBorder_ = false;
};

// A framed group of controls with a heading.
class GroupBox : public Control {
 public:
  GroupBox(Form& form, std::string name, std::string caption = {});
  std::string_view kind() const override { return "groupbox"; }
  std::string text() const override { return caption_; }
  bool marksAccelerator() const override { return true; }
  const std::string& caption() const { return caption_; }
  void setCaption(std::string caption);

 private:
  std::string caption_;
};

enum class BevelShape { Box, Frame, TopLine, BottomLine, LeftLine, RightLine, Spacer };

// A drawn frame or line.
class Bevel : public Control {
 public:
  Bevel(Form& form, std::string name);
  std::string_view kind() const override { return "bevel"; }
  BevelShape shape() const { return shape_; }
  void setShape(BevelShape s) { shape_ = s; }
  BevelCut style() const { return style_; }
  void setStyle(BevelCut s) { style_ = s; }

 protected:
  bool isGraphic() const override { return true; }

 private:
  BevelShape shape_ = BevelShape::Box;
  BevelCut style_ = BevelCut::Lowered;
};

}  // namespace zelkor::ui
