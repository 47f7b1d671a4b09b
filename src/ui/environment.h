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

// The desktop front end, for the programs that link it in: it registers this maker, which gives
// null (with a note on `notes`) when the display cannot be opened. The rest of the library
// knows no toolkit.
using DesktopFrontEndMaker = std::unique_ptr<FrontEnd> (*)(std::ostream& notes);
void registerDesktopFrontEnd(DesktopFrontEndMaker maker);

// The front end the environment asks for: the desktop one when a display is reachable and
// ZELKOR_UI is not "text", else the text front end. A note goes to `notes` when ZELKOR_UI names
// no front end, or asks for the desktop one and gets the text one.
std::unique_ptr<FrontEnd> makeFrontEnd(const UiEnvironment& env, std::ostream& notes);

// Front end, transcript and answers as the environment says; throws std::runtime_error when a
// named file cannot be opened.
Application::Setup setupFromEnvironment(const platform::Clock& clock,
                                        const UiEnvironment& env = UiEnvironment::fromProcess());

}  // namespace zelkor::ui
