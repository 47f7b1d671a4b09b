// Controls as plain data: the rules they share with the toolkit's controls, accelerator marks,
// fonts, and the JSON texts of the transcript.
#include "tests/support/json.h"
#include "ui/accelerator.h"
#include "ui/decorations.h"
#include "ui/form_view.h"
#include "ui/json.h"
#include "ui/progress_bar.h"
#include "ui_fixture.h"

namespace zelkor::ui::test {
namespace {

using ControlsTest = UiTest;

// '&' marks the next character as the key, which is returned in lower case, and "&&" is a literal
// '&'. So "&&&Now" shows "&Now" with key 'n'. A mark before a non-ASCII character, or at the very
// end, is removed and gives no key.
TEST(AcceleratorTest, MarksAreStrippedAndTheirKeyFound) {
  struct Case {
    const char* caption;
    const char* shown;
    std::optional<char> key;
  };
  const Case cases[] = {
      {"&Update", "Update", 'u'},
      {"< &Back", "< Back", 'b'},
      {"Save && Exit", "Save & Exit", {}},
      {"Close", "Close", {}},
      {"&&&Now", "&Now", 'n'},
      {"確定", "確定", {}},
      {"&確定", "確定", {}},
      {"trailing&", "trailing", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stripAccelerator(c.caption), c.shown) << c.caption;
    EXPECT_EQ(acceleratorKey(c.caption), c.key) << c.caption;
  }
}

TEST(JsonTest, StringsAreEscapedAndInvalidUtf8Replaced) {
  struct Case {
    std::string text;
    std::string encoded;
    std::string decoded;
  };
  const Case cases[] = {
      {"plain", "\"plain\"", "plain"},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
      {"line\nnext\r\t", "\"line\\nnext\\r\\t\"", "line\nnext\r\t"},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\"", "\x01\x1f\x7f"},
      {"ファーム 韌體", "\"ファーム 韌體\"", "ファーム 韌體"},
      {"big5 \xA5\xBF", "\"big5 \xEF\xBF\xBD\xEF\xBF\xBD\"", "big5 \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\"",
       "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      // A sequence cut short is one replacement character, as Unicode recommends.
      {"cut \xE3\x83", "\"cut \xEF\xBF\xBD\"", "cut \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonString(c.text), c.encoded);
    EXPECT_EQ(parseJson(jsonString(c.text)).string, c.decoded);
  }
}

// The expected numbers fit points × 96 / 72 rounded to the nearest pixel: 9 pt gives 12, 8 pt
// gives 10.67 → 11 and 10 pt gives 13.33 → 13. 11 px converts back to 8 pt.
TEST(FontTest, PointsAndPixelsConvertAsTheDesignerDoes) {
  Font f;
  f.setSize(9);
  EXPECT_EQ(f.pixelHeight, 12);
  f.setSize(8);
  EXPECT_EQ(f.pixelHeight, 11);
  EXPECT_EQ(f.size(), 8);
  EXPECT_EQ(Font::pixels("Arial", 11).size(), 8);
  EXPECT_EQ(Font::points("MS Gothic", 10).pixelHeight, 13);
}

// Positions are clamped to the range. A step past the maximum wraps: 359 steps to 360, the maximum
// itself, and 360 then steps to 1, not 0. Narrowing the range to 0–10 pulls position 50 down to
// 10.
TEST_F(ControlsTest, ProgressBarStaysInRangeAndStepsWrapAround) {
  start();
  Form form("TForm");
  ProgressBar bar{form, "pbar"};
  bar.setRange(0, 360);
  bar.setStep(1);
  bar.setPosition(400);
  EXPECT_EQ(bar.position(), 360);
  bar.setPosition(-5);
  EXPECT_EQ(bar.position(), 0);
  bar.setPosition(359);
  bar.stepIt();
  EXPECT_EQ(bar.position(), 360);
  bar.stepIt();
  EXPECT_EQ(bar.position(), 1);
  bar.setRange(0, 100);
  bar.setPosition(50);
  bar.setRange(0, 10);
  EXPECT_EQ(bar.position(), 10);
}

// Setting the index in code never raises onChange. An index out of range gives -1 and empty text.
// Only select, the user's choice, raises it.
TEST_F(ControlsTest, ListChangesOnlyRaiseOnChangeWhenTheUserSelects) {
  start();
  Form form("TForm");
  ComboBox list{form, "cboDrives"};
  int changes = 0;
  list.onChange = [&](Object&) { ++changes; };
  list.setItems({"a", "b"});
  list.setItemIndex(1);
  EXPECT_EQ(list.text(), "b");
  list.setItemIndex(7);
  EXPECT_EQ(list.itemIndex(), -1);
  EXPECT_EQ(list.text(), "");
  EXPECT_EQ(changes, 0);
  list.select(0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list.itemIndex(), 0);
}

// One Button is reused for every case, so each setKind must replace the caption, the modal result
// and both roles left by the one before. Close keeps ModalResult::None.
TEST_F(ControlsTest, ButtonKindsBringCaptionResultAndRole) {
  start();
  Form form("TForm");
  Button b{form, "cmd"};
  struct Case {
    ButtonKind kind;
    const char* caption;
    ModalResult result;
    bool isDefault;
    bool isCancel;
  };
  const Case cases[] = {
      {ButtonKind::Ok, "OK", ModalResult::Ok, true, false},
      {ButtonKind::Cancel, "Cancel", ModalResult::Cancel, false, true},
      {ButtonKind::Yes, "&Yes", ModalResult::Yes, true, false},
      {ButtonKind::No, "&No", ModalResult::No, false, true},
      {ButtonKind::Close, "&Close", ModalResult::None, false, false},
  };
  for (const auto& c : cases) {
    b.setKind(c.kind);
    EXPECT_EQ(b.caption(), c.caption);
    EXPECT_EQ(b.modalResult(), c.result);
    EXPECT_EQ(b.isDefault(), c.isDefault);
    EXPECT_EQ(b.isCancel(), c.isCancel);
  }
}

// With auto size on, the width follows the caption and the height grows by one line height for
// each line. Each East Asian character is as wide as the 11-pixel font, giving 22 for two. With
// auto size off, a new caption leaves the set width alone.
TEST_F(ControlsTest, LabelsSizeToTheirCaption) {
  start();
  Form form("TForm");
  Label label{form, "lblOldFW", "XXXX"};
  label.setFont(Font::pixels("Tahoma", 11, {.bold = true}));
  const int narrow = label.width();
  label.setCaption("XXXXXXXX");
  EXPECT_GT(label.width(), narrow);
  const int oneLine = label.height();
  label.setCaption("two\nlines");
  EXPECT_EQ(label.height(), 2 * oneLine);
  // East Asian characters take a full character height each, Latin ones about half.
  label.setCaption("ab");
  const int latin = label.width();
  label.setCaption("確定");
  EXPECT_EQ(label.width(), 2 * 11);
  EXPECT_GT(label.width(), latin);
  label.setAutoSize(false);
  label.setWidth(300);
  label.setCaption("x");
  EXPECT_EQ(label.width(), 300);
}

// The form's font reaches only controls that have no font of their own. The one with its own font
// keeps both its name and its colour.
TEST_F(ControlsTest, ControlsFollowTheFormFontUnlessGivenTheirOwn) {
  start();
  Form form("TForm");
  Label plain{form, "Label1", "text"};
  Label own{form, "lblOldFW", "XXXX"};
  own.setFont(Font::pixels("Tahoma", 11, {.bold = true}, clNavy));
  const Font gothic = Font::points("MS Gothic", 9);
  form.setFont(gothic);
  EXPECT_EQ(plain.font(), gothic);
  EXPECT_EQ(own.font().name, "Tahoma");
  EXPECT_EQ(own.font().color, clNavy);
}

// A client width of 494 with a single border gives an outer width of 500. Its left edge is (1024 −
// 500) / 2 = 262, so the screen here is 1024 wide. The dialog's centre lines up with the owner's
// centre, and a width set after showing is kept.
TEST_F(ControlsTest, FormsCentreOnTheScreenOrTheirOwnerWhenShown) {
  start();
  Form owner("TOwner");
  owner.setClientSize(494, 140);
  owner.setBorderStyle(BorderStyle::Single);
  owner.setPosition(FormPosition::ScreenCenter);
  owner.show();
  EXPECT_EQ(owner.width(), 500);
  EXPECT_EQ(owner.left(), (1024 - 500) / 2);
  Form dialog("TDialog", &owner);
  dialog.setPosition(FormPosition::OwnerFormCenter);
  dialog.setClientSize(200, 100);
  dialog.show();
  EXPECT_EQ(dialog.left() + dialog.width() / 2, owner.left() + owner.width() / 2);
  dialog.setWidth(300);
  EXPECT_EQ(dialog.width(), 300);
}

// showing and usable follow the parent chain, so hiding or disabling the panel affects the image
// inside it. In the view, the image is expected at controls[1] and is reported as not enabled.
TEST_F(ControlsTest, ChildrenOfHiddenOrDisabledContainersAreNeitherShownNorUsable) {
  start();
  Form form("TForm");
  Panel panel{form, "panLogo"};
  Image image{form, "imgLogo1", "logo"};
  image.setParent(&panel);
  EXPECT_TRUE(image.showing());
  panel.setVisible(false);
  EXPECT_FALSE(image.showing());
  panel.setVisible(true);
  panel.setEnabled(false);
  EXPECT_FALSE(image.usable());
  const FormView view = viewOf(form);
  EXPECT_EQ(view.controls[1].kind, "image");
  EXPECT_FALSE(view.controls[1].enabled);
}

}  // namespace
}  // namespace zelkor::ui::test
