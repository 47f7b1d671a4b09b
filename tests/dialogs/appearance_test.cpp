// How the dialogs look: title-bar buttons, top-most, centring, button roles, the designed fonts
// and colours, the Japanese font rule, and a layout that holds every text in each language.
#include <algorithm>
#include <optional>

#include "dialogs_fixture.h"
#include "ui/button.h"

namespace zelkor::dialogs::test {
namespace {

using AppearanceTest = DialogTest;

// Each row fixes three properties of a dialog kind: whether its title bar has a close button,
// whether it stays above other windows, and where it is placed. TReboot and TRebootNURA centre on
// their owner form, and the other rows centre on the screen. The forms are only built and read
// here, never shown.
TEST_F(AppearanceTest, TitleBarTopMostAndCentring) {
  struct Case {
    Kind kind;
    bool closable;  // close button in the title bar
    bool topMost;
    ui::FormPosition position;
  };
  const Case cases[] = {
      {Kind::UpdateCfm, false, false, ui::FormPosition::ScreenCenter},
      {Kind::ShowMsg, true, false, ui::FormPosition::ScreenCenter},
      {Kind::ShortMsg, false, true, ui::FormPosition::ScreenCenter},
      {Kind::Reboot, false, false, ui::FormPosition::OwnerFormCenter},
      {Kind::RebootNURA, false, true, ui::FormPosition::OwnerFormCenter},
      {Kind::Restart, true, false, ui::FormPosition::ScreenCenter},
  };
  // One application serves every row, and no answers are queued because nothing is shown.
  Begin();
  for (const Case& c : cases) {
    auto form = Make(c.kind);
    EXPECT_EQ(form->closableByUser(), c.closable) << NameOf(c.kind);
    EXPECT_EQ(form->topMost(), c.topMost) << NameOf(c.kind);
    EXPECT_EQ(form->position(), c.position) << NameOf(c.kind);
  }
}

// The rows name each button and give its kind, modal result, default and cancel roles and hint.
// The "later" buttons are of Close kind with no modal result, so they are neither default nor
// cancel. Only the reboot and restart buttons carry a hint.
TEST_F(AppearanceTest, ButtonKindsRolesAndHints) {
  struct Case {
    Kind kind;
    const char* button;
    ui::ButtonKind buttonKind;
    ui::ModalResult result;
    bool isDefault;
    bool isCancel;
    const char* hint;
  };
  const Case cases[] = {
      {Kind::UpdateCfm, "cmdOK", ui::ButtonKind::Ok, ui::ModalResult::Ok, true, false, ""},
      {Kind::UpdateCfm, "cmdCancel", ui::ButtonKind::Cancel, ui::ModalResult::Cancel, false, true,
       ""},
      {Kind::ShowMsg, "cmdYes", ui::ButtonKind::Yes, ui::ModalResult::Yes, true, false, ""},
      {Kind::ShowMsg, "cmdNo", ui::ButtonKind::No, ui::ModalResult::No, false, true, ""},
      {Kind::EjectDisc, "cmdOK", ui::ButtonKind::Ok, ui::ModalResult::Ok, true, false, ""},
      {Kind::Warning, "cmdOK", ui::ButtonKind::Ok, ui::ModalResult::Ok, true, false, ""},
      {Kind::Warning, "cmdCancel", ui::ButtonKind::Cancel, ui::ModalResult::Cancel, false, true,
       ""},
      {Kind::Reboot, "cmdRebootLater", ui::ButtonKind::Close, ui::ModalResult::None, false, false,
       "Reboot Later"},
      {Kind::Reboot, "cmdRebootNow", ui::ButtonKind::Yes, ui::ModalResult::Yes, true, false,
       "Reboot Now"},
      {Kind::RebootNURA, "cmdRebootNURANow", ui::ButtonKind::Yes, ui::ModalResult::Yes, true, false,
       "RebootNURA Now"},
      {Kind::Restart, "cmdRebootLater", ui::ButtonKind::Close, ui::ModalResult::None, false, false,
       "Reboot Later"},
      {Kind::Restart, "cmdRebootNow", ui::ButtonKind::Yes, ui::ModalResult::Yes, true, false,
       "Reboot Now"},
  };
  Begin();
  for (const Case& c : cases) {
    auto form = Make(c.kind);
    // The cast gives null when the name is missing or names something other than a button. ASSERT
    // then ends the whole test, so no null is dereferenced.
    const auto* b = dynamic_cast<const ui::Button*>(form->findControl(c.button));
    ASSERT_NE(b, nullptr) << NameOf(c.kind) << " " << c.button;
    const std::string where = std::string(NameOf(c.kind)) + " " + c.button;
    EXPECT_EQ(b->buttonKind(), c.buttonKind) << where;
    EXPECT_EQ(b->modalResult(), c.result) << where;
    EXPECT_EQ(b->isDefault(), c.isDefault) << where;
    EXPECT_EQ(b->isCancel(), c.isCancel) << where;
    EXPECT_EQ(b->hint(), c.hint) << where;
  }
}

// The designed emphasis stays in English and Chinese; Japanese texts replace it with the
// regular Japanese font.
TEST_F(AppearanceTest, DesignedFontsAndColours) {
  struct Case {
    Kind kind;
    const char* control;
    bool bold;
    bool underline;
    ui::Color color;
    bool wordWrap;
  };
  // Word wrap is expected only on the three TfrmWarning labels and on TRebootNURA's Label2. Navy
  // is kept for the revision labels and for TReboot's texts.
  const Case cases[] = {
      {Kind::UpdateCfm, "Label1", true, false, ui::clWindowText, false},
      {Kind::UpdateCfm, "Label2", true, true, ui::clWindowText, false},
      {Kind::UpdateCfm, "Label3", false, false, ui::clWindowText, false},
      {Kind::UpdateCfm, "lblOldFW", true, false, ui::clNavy, false},
      {Kind::UpdateCfm, "lblNewFW", true, false, ui::clNavy, false},
      {Kind::Warning, "Label1", true, false, ui::clWindowText, true},
      {Kind::Warning, "Label2", true, false, ui::clWindowText, true},
      {Kind::Warning, "Label3", true, false, ui::clWindowText, true},
      {Kind::Reboot, "Label1", true, false, ui::clNavy, false},
      {Kind::Reboot, "Label2", false, false, ui::clNavy, false},
      {Kind::RebootNURA, "Label1", true, false, ui::clWindowText, false},
      {Kind::RebootNURA, "Label2", true, false, ui::clWindowText, true},
      {Kind::Restart, "Label1", true, false, ui::clWindowText, false},
  };
  Begin();
  // Apply casts only to the kinds that have a language operation, so TfrmWarning and TfrmRestart
  // are read as designed in all three passes. Language 2 is left out because Japanese replaces the
  // font, which the next test covers.
  for (const std::int32_t language : {-1, 0, 1}) {  // -1: no language operation
    for (const Case& c : cases) {
      auto form = Make(c.kind);
      if (language >= 0) Apply(*form, language);
      const auto* l = dynamic_cast<const ui::Label*>(form->findControl(c.control));
      ASSERT_NE(l, nullptr);
      const std::string where =
          std::string(NameOf(c.kind)) + " " + c.control + " language " + std::to_string(language);
      EXPECT_EQ(l->font().style.bold, c.bold) << where;
      EXPECT_EQ(l->font().style.underline, c.underline) << where;
      EXPECT_EQ(l->font().color, c.color) << where;
      EXPECT_EQ(l->wordWrap(), c.wordWrap) << where;
      // No English or Chinese text may end up in the Japanese font.
      EXPECT_NE(l->font().name, "MS Gothic") << where;
    }
  }
}

// Language 2 must give each listed control MS Gothic in the Shift-JIS charset with no style, while
// keeping its colour. The size comes from points, or from the size before when points is nullopt.
TEST_F(AppearanceTest, JapaneseTextsUseMsGothicInTheirSizes) {
  struct Case {
    Kind kind;
    const char* control;
    std::optional<int> points;  // none: the size the control had
  };
  const Case replaced[] = {
      {Kind::UpdateCfm, "Label1", 9},
      {Kind::UpdateCfm, "Label2", 9},
      {Kind::UpdateCfm, "Label3", 9},
      {Kind::UpdateCfm, "Label4", 9},
      {Kind::UpdateCfm, "Label5", 9},
      {Kind::UpdateCfm, "cmdOK", 8},
      {Kind::UpdateCfm, "cmdCancel", 8},
      {Kind::ShowMsg, "lblShowMsg", std::nullopt},
      {Kind::ShowMsg, "cmdYes", std::nullopt},
      {Kind::ShowMsg, "cmdNo", std::nullopt},
      {Kind::MostUpdate, "Label1", 9},
      {Kind::MostUpdate, "cmdOK", 10},  // keeps "OK", in the Japanese font
      {Kind::EjectDisc, "Label1", 9},
      {Kind::EjectDisc, "Label2", 9},
      {Kind::EjectDisc, "cmdOK", 10},
      {Kind::EjectDisc, "cmdCancel", 9},
      {Kind::InvalidUser, "Label1", 9},
      {Kind::InvalidUser, "Label2", 9},
      {Kind::InvalidUser, "cmdOK", 10},
      {Kind::NoProperDrive, "Label1", 9},
      {Kind::NoProperDrive, "cmdOK", 10},
      {Kind::Reboot, "Label1", 9},
      {Kind::Reboot, "cmdRebootLater", 8},
      {Kind::Reboot, "cmdRebootNow", 8},
      {Kind::RebootNURA, "Label1", 9},
      {Kind::RebootNURA, "Label2", 9},
      {Kind::RebootNURA, "cmdRebootNURANow", 8},
  };
  Begin();
  for (const Case& c : replaced) {
    auto form = Make(c.kind);
    // The font is copied by value before Apply, because the reference taken afterwards sees the
    // replaced font.
    const ui::Font before = form->findControl(c.control)->font();
    Apply(*form, 2);
    const ui::Font& f = form->findControl(c.control)->font();
    const std::string where = std::string(NameOf(c.kind)) + " " + c.control;
    EXPECT_EQ(f.name, "MS Gothic") << where;
    EXPECT_EQ(f.charset, ui::kShiftJisCharset) << where;
    // A default FontStyle means the designed bold and underline are dropped.
    EXPECT_EQ(f.style, ui::FontStyle{}) << where;
    EXPECT_EQ(f.color, before.color) << where;
    EXPECT_EQ(f.size(), c.points.value_or(before.size())) << where;
  }
  // Controls whose text stays keep their designed font.
  struct Kept {
    Kind kind;
    const char* control;
  };
  // These cases compare the whole Font as one value, so name, size, style, colour and charset all
  // stay as designed.
  const Kept kept[] = {{Kind::UpdateCfm, "lblOldFW"},
                       {Kind::UpdateCfm, "Label8"},
                       {Kind::UpdateCfm, "lblNewFW"},
                       {Kind::Reboot, "Label2"}};
  for (const Kept& k : kept) {
    auto form = Make(k.kind);
    const ui::Font before = form->findControl(k.control)->font();
    Apply(*form, 2);
    EXPECT_EQ(form->findControl(k.control)->font(), before) << NameOf(k.kind) << " " << k.control;
  }
}

// Absolute place of a control in its form's client area.
ui::TextExtent Origin(const ui::Control& c) {
  // The extent is used as a point: width holds x and height holds y. Each ancestor's left and top
  // is added in turn, so a control at (5, 3) inside a group box at (10, 20) comes out at (15, 23).
  ui::TextExtent at{c.left(), c.top()};
  for (const ui::Control* p = c.parent(); p; p = p->parent()) {
    at.width += p->left();
    at.height += p->top();
  }
  return at;
}

bool Overlap(const ui::Control& a, const ui::Control& b) {
  const auto pa = Origin(a);
  const auto pb = Origin(b);
  // The comparisons are strict, so edges that only touch do not count. With a at x 0 and width 10,
  // and b at x 10, the second test gives 10 < 10, which is false.
  return pa.width < pb.width + b.width() && pb.width < pa.width + a.width() &&
         pa.height < pb.height + b.height() && pb.height < pa.height + a.height();
}

// Hidden controls are skipped in every check. Showing controls must lie inside the client area and
// inside their parent, must not cover one another, and buttons must be wider than their caption.
void ExpectFits(const ui::Form& form, const std::string& where) {
  std::vector<const ui::Control*> shown;
  for (const ui::Control* c : form.controls())
    if (c->showing()) shown.push_back(c);
  for (const ui::Control* c : shown) {
    const auto at = Origin(*c);
    EXPECT_GE(at.width, 0) << where << " " << c->name();
    EXPECT_GE(at.height, 0) << where << " " << c->name();
    EXPECT_LE(at.width + c->width(), form.clientWidth()) << where << " " << c->name();
    EXPECT_LE(at.height + c->height(), form.clientHeight()) << where << " " << c->name();
    // Children stay inside their container.
    if (const ui::Control* p = c->parent()) {
      // Here left and top are relative to the parent, so they are compared directly with the
      // parent's own width and height.
      EXPECT_LE(c->left() + c->width(), p->width()) << where << " " << c->name();
      EXPECT_LE(c->top() + c->height(), p->height()) << where << " " << c->name();
    }
  }
  // Texts and buttons do not cover each other (a container holds its children, so it is left
  // out).
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      const ui::Control& a = *shown[i];
      const ui::Control& b = *shown[j];
      // Any pair that includes a group box is skipped, since its children lie inside it by design.
      if (a.kind() == "groupbox" || b.kind() == "groupbox") continue;
      EXPECT_FALSE(Overlap(a, b)) << where << " " << a.name() << " / " << b.name();
    }
  }
  // Every text fits its control: a button's caption within its width.
  for (const ui::Control* c : shown) {
    // Only button captions are measured. EXPECT_LT also fails a caption exactly as wide as its
    // button.
    if (c->kind() != "button") continue;
    const auto text = form.measureText(c->font(), c->text());
    EXPECT_LT(text.width, c->width()) << where << " " << c->name();
  }
}

// Every kind is checked as built, then each translated kind in the three languages. Each pass uses
// a new form, so no language builds on another's result.
TEST_F(AppearanceTest, EveryTextFitsTheDialogInEachLanguage) {
  Begin();
  for (const Kind k : kAllKinds) {
    auto form = Make(k);
    ExpectFits(*form, std::string(NameOf(k)) + " as designed");
  }
  for (const Kind k : kTranslatedKinds) {
    for (const std::int32_t language : {0, 1, 2}) {
      auto form = Make(k);
      Apply(*form, language);
      ExpectFits(*form, std::string(NameOf(k)) + " language " + std::to_string(language));
    }
  }
}

// The Japanese captions are applied first, and then the longer revisions the caller sets. The
// dialog is shown and answered with "Update", and the layout is checked after showModal returns.
TEST_F(AppearanceTest, UpdateConfirmationMakesRoomForTheRevisionsTheCallerFillsIn) {
  Begin("Update\n");
  auto form = ui::makeForm<TUpdateCfm>(owner);
  form->ApplyLanguage(2);
  form->lblOldFW.setCaption("1.00 (long form)");
  form->lblNewFW.setCaption("1.02 (long form, new)");
  form->showModal();
  ExpectFits(*form, "TUpdateCfm with long revisions");
  // The revisions sit in one row, the arrow between them.
  EXPECT_LT(form->lblOldFW.left() + form->lblOldFW.width(), form->Label8.left());
  EXPECT_LT(form->Label8.left() + form->Label8.width(), form->lblNewFW.left());
}

TEST_F(AppearanceTest, PleaseWaitLabelIsCentred) {
  Begin();
  auto form = ui::makeForm<TShortMsg>(owner);
  EXPECT_EQ(form->Label1.alignment(), ui::Alignment::Center);
  const int left = form->Label1.left();
  // The right margin is whatever remains of the client width. A gap of 1 is allowed for an odd
  // remainder: client 301, label 100 and left 100 give right 101.
  const int right = form->clientWidth() - left - form->Label1.width();
  EXPECT_LE(std::abs(left - right), 1);
  // TShortMsg has no button at all.
  EXPECT_TRUE(std::none_of(form->controls().begin(), form->controls().end(),
                           [](const ui::Control* c) { return c->kind() == "button"; }));
}

}  // namespace
}  // namespace zelkor::dialogs::test
