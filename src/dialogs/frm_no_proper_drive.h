#pragma once
// Frmnoproperdrive: none of the computer's drives is one this update is for.
#include <cstdint>

#include "ui/button.h"
#include "ui/form.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TNoProperDrive : public ui::Form {
 public:
  explicit TNoProperDrive(ui::Form* owner = nullptr);

  // Texts of the LanguageCode: 1 Traditional Chinese (titled as the owner), 2 Japanese,
  // anything else English.
  void ApplyLanguage(std::int32_t language);

  ui::Label Label1{*this, "Label1", "No supported drive detected."};
  ui::Button cmdOK{*this, "cmdOK"};

  void LayOut();
};

}  // namespace zelkor::dialogs
