#include "dialogs/frm_short_msg.h"

#include "dialogs/dialog_support.h"

namespace zelkor::dialogs {

TShortMsg::TShortMsg(ui::Form* owner) : ui::Form("TShortMsg", owner) {
  setCaption("Please wait...");
  setBorderStyle(ui::BorderStyle::Dialog);
  setBorderIcons(ui::BorderIcons::none());
  setFormStyle(ui::FormStyle::StayOnTop);
  setPosition(ui::FormPosition::ScreenCenter);
  Label1.setAlignment(ui::Alignment::Center);
  LayOut();
}

void TShortMsg::LayOut() {
  // The label sizes itself to its text, so equal margins centre it.
  constexpr int kPadding = 24;
  setClientSize(Label1.width() + 2 * kPadding, Label1.height() + 2 * kPadding);
  Label1.setBounds(kPadding, kPadding, Label1.width(), Label1.height());
}

}  // namespace zelkor::dialogs
