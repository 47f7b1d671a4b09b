#pragma once
// The automation contract read from the environment: ZELKOR_UI chooses the front end,
// ZELKOR_TRANSCRIPT names the transcript file and ZELKOR_ANSWERS the answer lines.
#include <memory>
#include <ostream>
#include <string>

#include "ui/application.h"

namespace zelkor::ui {

struct UiEnvironment {
  std::string ui;                 // ZELKOR_UI: "gui", "text" or empty
  std::string transcript;         // ZELKOR_TRANSCRIPT
  std::string answers;            // ZELKOR_ANSWERS
  bool displayReachable = false;  // DISPLAY or WAYLAND_DISPLAY is set

  static UiEnvironment fromProcess();
};

// The front end the environment asks for. The desktop front end is chosen by default when a
// display is reachable; until it exists, the text front end stands in (with a note on `notes`
// when it was asked for by name, or when ZELKOR_UI names no front end).
std::unique_ptr<FrontEnd> makeFrontEnd(const UiEnvironment& env, std::ostream& notes);

// Front end, transcript and answers as the environment says; throws std::runtime_error when a
// named file cannot be opened.
Application::Setup setupFromEnvironment(const platform::Clock& clock,
                                        const UiEnvironment& env = UiEnvironment::fromProcess());

}  // namespace zelkor::ui
