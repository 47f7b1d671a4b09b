#pragma once
// Frmmostupdate: the drive needs no update; the program ends after it.
#include <cstdint>

#include "ui/button.h"
#include "ui/form.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class TMostUpdate : public ui::Form {
 public:
  explicit TMostUpdate(ui::Form* owner = nullptr);

  // Texts of the LanguageCode: 1 Traditional Chinese (titled as the owner), 2 Japanese,
  // anything else English.
  void ApplyLanguage(std::int32_t language);

  ui::Label Label1{*this, "Label1", "This DVD drive does not need update."};
  ui::Button cmdOK{*this, "cmdOK"};

  void LayOut();
};

}  // namespace zelkor::dialogs
