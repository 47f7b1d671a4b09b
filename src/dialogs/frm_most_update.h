#pragma once
// Frmmostupdate: the drive needs no update; the program ends after it.
#include "dialogs/notice_dialog.h"

namespace zelkor::dialogs {

class TMostUpdate : public NoticeDialog {
 public:
  explicit TMostUpdate(ui::Form* owner = nullptr);
};

}  // namespace zelkor::dialogs
