/*
 * Reads the automation variables and the display variables from the process environment into a
 * UiEnvironment, then turns that into a front end and an Application::Setup. makeFrontEnd tries
 * the desktop maker set by registerDesktopFrontEnd, so registration must come first for the
 * desktop front end to be picked; otherwise it falls back to the text front end.
 * setupFromEnvironment sends its notes to standard error and opens the transcript and answer files
 * only when their variables are non-empty.
 */
#include "ui/environment.h"

#include <cstdlib>
#include <iostream>

#include "ui/text_front_end.h"

namespace zelkor::ui {

namespace {

// An unset variable and one set to nothing both give "", so callers treat them alike.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One maker for the whole process: it stays null until registered, and a later registration
// replaces an earlier one.
DesktopFrontEndMaker desktopMaker = nullptr;

}  // namespace

void registerDesktopFrontEnd(DesktopFrontEndMaker maker) {
  desktopMaker = maker;
}

UiEnvironment UiEnvironment::fromProcess() {
  UiEnvironment env;
  env.ui = variable("ZELKOR_UI");
  env.transcript = variable("ZELKOR_TRANSCRIPT");
  env.answers = variable("ZELKOR_ANSWERS");
#ifdef _WIN32
  // A Windows program always runs on a desktop; the front end says when it cannot show windows.
  env.displayReachable = true;
#else
  // Only checks that a variable is set; no connection to the display is tried here.
  env.displayReachable = !variable("DISPLAY").empty() || !variable("WAYLAND_DISPLAY").empty();
#endif
  return env;
}

std::unique_ptr<FrontEnd> makeFrontEnd(const UiEnvironment& env, std::ostream& notes) {
  // An unknown value gets a note but is then handled like an empty one, because it is not "text".
  // For example, ZELKOR_UI=tty still tries the desktop front end.
  if (!env.ui.empty() && env.ui != "gui" && env.ui != "text")
    notes << "zelkor: ZELKOR_UI=" << env.ui << " names no front end (gui or text)\n";
  // The choice changes how the program is shown, never what it does.
  if (env.ui != "text") {
    // Fallback notes are written only when "gui" was asked for explicitly; an empty value falls
    // back silently.
    if (!env.displayReachable) {
      if (env.ui == "gui") notes << "zelkor: no display is reachable; using the text front end\n";
    } else if (!desktopMaker) {
      if (env.ui == "gui") notes << "zelkor: the gui front end is not available; using text\n";
    } else if (auto desktop = desktopMaker(notes)) {
      return desktop;
    }
  }
  return std::make_unique<TextFrontEnd>(0, std::cout, std::nullopt, IsTerminal(1));
}

Application::Setup setupFromEnvironment(const platform::Clock& clock, const UiEnvironment& env) {
  Application::Setup setup;
  setup.clock = &clock;
  setup.frontEnd = makeFrontEnd(env, std::cerr);
  if (!env.transcript.empty()) setup.transcript = Transcript::openFile(env.transcript);
  if (!env.answers.empty()) setup.answers = AnswerScript::fromFile(env.answers);
  return setup;
}

}  // namespace zelkor::ui
