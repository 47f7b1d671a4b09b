/*
 * Builds the three-warning confirmation: bold word-wrapped labels stacked above Update/Cancel
 * buttons that answer 1 or 0 through QuestionDialog. The texts are fixed English, and LayOut hands
 * the stacking to StackLayout.
 */
#include "dialogs/frm_warning_ov.h"

#include "dialogs/dialog_support.h"

namespace zelkor::dialogs {

namespace {
// The warnings wrap inside this width; the third one also breaks where its text says.
constexpr int kWarningWidth = 340;
}  // namespace

TfrmWarning::TfrmWarning(ui::Form* owner) : QuestionDialog("TfrmWarning", owner) {
  setCaption("Warning Information");
  setBorderStyle(ui::BorderStyle::Dialog);
  setBorderIcons(ui::BorderIcons::systemMenuOnly());
  setPosition(ui::FormPosition::ScreenCenter);
  // Fixing each label's width before layout lets word wrap decide its height.
  for (ui::Label* l : {&Label1, &Label2, &Label3}) {
    l->editFont([](ui::Font& f) { f.style.bold = true; });
    l->setWordWrap(true);
    l->setWidth(kWarningWidth);
  }
  cmdOK.setKind(ui::ButtonKind::Ok);
  cmdOK.setCaption("Update");
  cmdCancel.setKind(ui::ButtonKind::Cancel);
  cmdOK.onClick = [this](ui::Object&) { cmdOKClick(); };
  cmdCancel.onClick = [this](ui::Object&) { cmdCancelClick(); };
  LayOut();
}

void TfrmWarning::cmdOKClick() {
  Answer(1);
}

void TfrmWarning::cmdCancelClick() {
  Answer(0);
}

void TfrmWarning::LayOut() {
  StackLayout(*this, {&Label1, &Label2, &Label3}, {&cmdOK, &cmdCancel}, 0);
}

}  // namespace zelkor::dialogs
