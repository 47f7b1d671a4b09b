#pragma once
// Shared set-up for the dialog tests: an application with a headless front end and recorded
// transcript (the form-library fixture), a main window that owns the dialogs, a simulated
// machine's system facts for the restart buttons, and one way to create any dialog by kind.
#include <map>
#include <span>
#include <string>
#include <vector>

#include "dialogs/frm_eject_disc.h"
#include "dialogs/frm_invalid_user.h"
#include "dialogs/frm_most_update.h"
#include "dialogs/frm_no_proper_drive.h"
#include "dialogs/frm_reboot.h"
#include "dialogs/frm_reboot_nura.h"
#include "dialogs/frm_reboot_ov.h"
#include "dialogs/frm_short_msg.h"
#include "dialogs/frm_show_msg.h"
#include "dialogs/frm_update_cfm.h"
#include "dialogs/frm_warning_ov.h"
#include "sim/sim_system_facts.h"
#include "tests/ui/ui_fixture.h"

namespace zelkor::dialogs::test {

enum class Kind {
  UpdateCfm,
  ShowMsg,
  MostUpdate,
  EjectDisc,
  Warning,
  InvalidUser,
  NoProperDrive,
  ShortMsg,
  Reboot,
  RebootNURA,
  Restart,
};

inline const char* NameOf(Kind k) {
  switch (k) {
    case Kind::UpdateCfm:
      return "TUpdateCfm";
    case Kind::ShowMsg:
      return "TShowMsg";
    case Kind::MostUpdate:
      return "TMostUpdate";
    case Kind::EjectDisc:
      return "TEjectDisc";
    case Kind::Warning:
      return "TfrmWarning";
    case Kind::InvalidUser:
      return "TInvalidUser";
    case Kind::NoProperDrive:
      return "TNoProperDrive";
    case Kind::ShortMsg:
      return "TShortMsg";
    case Kind::Reboot:
      return "TReboot";
    case Kind::RebootNURA:
      return "TRebootNURA";
    case Kind::Restart:
      return "TfrmRestart";
  }
  return "?";
}

inline constexpr Kind kAllKinds[] = {
    Kind::UpdateCfm, Kind::ShowMsg,     Kind::MostUpdate,    Kind::EjectDisc,
    Kind::Warning,   Kind::InvalidUser, Kind::NoProperDrive, Kind::ShortMsg,
    Kind::Reboot,    Kind::RebootNURA,  Kind::Restart,
};

// The dialogs with a language operation.
inline constexpr Kind kTranslatedKinds[] = {
    Kind::UpdateCfm,   Kind::ShowMsg,       Kind::MostUpdate, Kind::EjectDisc,
    Kind::InvalidUser, Kind::NoProperDrive, Kind::Reboot,     Kind::RebootNURA,
};

// The main window's title, which some Chinese dialogs take over.
inline constexpr const char* kOwnerTitle = "DVD Writer Firmware Update v1.02";

class DialogTest : public ui::test::UiTest {
 protected:
  sim::OsConfig os;
  sim::UserConfig user;
  sim::RestartConfig restart;
  std::unique_ptr<sim::SimSystemFacts> facts;
  ui::Form* owner = nullptr;

  // A fresh application answering with `answers`, with a main window to own the dialogs.
  void Begin(const std::string& answers = {}) {
    owner = nullptr;
    app.reset();
    start(answers);
    facts = std::make_unique<sim::SimSystemFacts>(os, user, restart);
    owner = &app->createForm<ui::Form>("TZelkorMain");
    owner->setCaption(kOwnerTitle);
  }

  ui::FormPtr<ui::Form> Make(Kind k) {
    switch (k) {
      case Kind::UpdateCfm:
        return ui::makeForm<TUpdateCfm>(owner);
      case Kind::ShowMsg:
        return ui::makeForm<TShowMsg>(owner);
      case Kind::MostUpdate:
        return ui::makeForm<TMostUpdate>(owner);
      case Kind::EjectDisc:
        return ui::makeForm<TEjectDisc>(owner);
      case Kind::Warning:
        return ui::makeForm<TfrmWarning>(owner);
      case Kind::InvalidUser:
        return ui::makeForm<TInvalidUser>(owner);
      case Kind::NoProperDrive:
        return ui::makeForm<TNoProperDrive>(owner);
      case Kind::ShortMsg:
        return ui::makeForm<TShortMsg>(owner);
      case Kind::Reboot:
        return ui::makeForm<TReboot>(owner, *facts);
      case Kind::RebootNURA:
        return ui::makeForm<TRebootNURA>(owner, *facts);
      case Kind::Restart:
        return ui::makeForm<TfrmRestart>(owner, *facts);
    }
    return nullptr;
  }

  // Runs the dialog's language operation; TShowMsg as in the plain edition.
  static void Apply(ui::Form& form, std::int32_t language) {
    if (auto* d = dynamic_cast<TUpdateCfm*>(&form)) d->ApplyLanguage(language);
    if (auto* d = dynamic_cast<TShowMsg*>(&form)) d->ApplyLanguage(language, 0);
    if (auto* d = dynamic_cast<TMostUpdate*>(&form)) d->ApplyLanguage(language);
    if (auto* d = dynamic_cast<TEjectDisc*>(&form)) d->ApplyLanguage(language);
    if (auto* d = dynamic_cast<TInvalidUser*>(&form)) d->ApplyLanguage(language);
    if (auto* d = dynamic_cast<TNoProperDrive*>(&form)) d->ApplyLanguage(language);
    if (auto* d = dynamic_cast<TReboot*>(&form)) d->ApplyLanguage(language);
    if (auto* d = dynamic_cast<TRebootNURA*>(&form)) d->ApplyLanguage(language);
  }

  // The texts the user sees: the title under "title", then every visible control that shows a
  // text, by name.
  static std::map<std::string, std::string> Seen(const ui::Form& form) {
    std::map<std::string, std::string> seen{{"title", form.caption()}};
    for (const ui::Control* c : form.controls())
      if (c->showing() && !c->text().empty()) seen[c->name()] = c->text();
    return seen;
  }
};

}  // namespace zelkor::dialogs::test
