#pragma once
// A one-line notice with an OK button that closes it: titled "Firmware Updater" in English and
// Japanese and after its owner in Traditional Chinese. The dialogs that only tell the user
// something are this form with their own texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/button.h"
#include "ui/form.h"
#include "ui/label.h"

namespace zelkor::dialogs {

class NoticeDialog : public ui::Form {
 public:
  // Texts of the LanguageCode: 1 Traditional Chinese (titled as the owner), 2 Japanese,
  // anything else English.
  void ApplyLanguage(std::int32_t language);

  ui::Label Label1;
  ui::Button cmdOK{*this, "cmdOK"};

  void LayOut();

 protected:
  struct Texts {
    std::string_view english;
    std::string_view chinese;
    std::string_view japanese;
  };
  NoticeDialog(std::string name, ui::Form* owner, Texts texts);

 private:
  Texts texts_;
};

}  // namespace zelkor::dialogs
