#pragma once
// Frmshortmsg: the please-wait window shown while the port driver's service is created and the
// IDE ports are scanned. The caller shows it without a modal loop, repaints it once, does the
// work and destroys it.
#include "ui/form.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TShortMsg : public ui::Form {
 public:
  explicit TShortMsg(ui::Form* owner = nullptr);

  ui::Label Label1{*this, "Label1", "Creating service and scanning port, please wait ..."};

  void LayOut();
};

}  // namespace zelkor::dialogs
