#pragma once
// Frminvaliduser: the user is not an administrator, so the drives cannot be flashed.
#include <cstdint>

#include "ui/button.h"
#include "ui/form.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TInvalidUser : public ui::Form {
 public:
  explicit TInvalidUser(ui::Form* owner = nullptr);

  // Texts of the LanguageCode: 1 Traditional Chinese (titled as the owner, one line only),
  // 2 Japanese, anything else English.
  void ApplyLanguage(std::int32_t language);

  ui::Label Label1{*this, "Label1", "Logined by non-permission user ."};
  ui::Label Label2{*this, "Label2", "Please login again by administrator user."};
  ui::Button cmdOK{*this, "cmdOK"};

  void LayOut();
};

}  // namespace zelkor::dialogs
