#pragma once
// Frmnoproperdrive: none of the computer's drives is one this update is for.
#include "dialogs/notice_dialog.h"

namespace zelkor::dialogs {

class TNoProperDrive : public NoticeDialog {
 public:
  explicit TNoProperDrive(ui::Form* owner = nullptr);
};

}  // namespace zelkor::dialogs
