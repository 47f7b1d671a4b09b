// Program entry: choose the machine and the front end, create the forms in their order, run the
// message loop, and leave with the main window's exit code.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/machine_choice.h"
#include "app/zelkor_main.h"
#include "dialogs/frm_eject_disc.h"
#include "dialogs/frm_invalid_user.h"
#include "dialogs/frm_most_update.h"
#include "dialogs/frm_no_proper_drive.h"
#include "dialogs/frm_reboot_ov.h"
#include "dialogs/frm_short_msg.h"
#include "dialogs/frm_warning_ov.h"
#include "image/option_settings.h"
#include "image/stamped_area.h"
#include "platform/termination_requests.h"
#include "sim/machine_file_reader.h"
#include "ui/application.h"
#include "ui/environment.h"

namespace {

constexpr const char* kUsage = R"(Usage: zelkor [/S] [IMAGE-FILE]...
       zelkor /OVCHECK POSITION REVISION

Replaces the firmware of the DVD writers that this program was stamped for.

  /S           run silently: update every admitted drive without asking, then exit
  IMAGE-FILE   flash this image file instead of the firmware stamped into the program
  /OVCHECK     the wizard edition's re-check after the restart: does the drive at list
               POSITION now report REVISION?

Environment:
  ZELKOR_SIM=FILE         run on the simulated machine that FILE describes
  ZELKOR_UI=gui|text      front end (default: gui when a display is reachable)
  ZELKOR_TRANSCRIPT=FILE  write every user-visible event to FILE as JSON lines
  ZELKOR_ANSWERS=FILE     take the user's answers from FILE, one per line
)";

// The failure exit code of a run that could not even start.
constexpr int kCannotStart = 1;

}  // namespace

int main(int argc, char** argv) {
  // Ended from outside, the program still leaves through its normal path: a flash in progress
  // runs to its end, and the drives taken away from the system are given back.
  std::atomic<int> endedBySignal = 0;
  std::mutex runningLock;
  zelkor::ui::Application* running = nullptr;
  zelkor::platform::TerminationRequests terminationRequests([&](int signal) {
    endedBySignal = signal;
    const std::lock_guard lock(runningLock);
    // Decided on the user-interface thread, where the window knows whether a drive is being
    // flashed: then the request waits for the flash's end.
    if (running != nullptr) {
      running->post([app = running, signal] {
        zelkor::app::TZelkorMain* window = zelkor::app::MainWindow();
        if (window == nullptr || !window->HoldEndRequest(signal)) app->terminate();
      });
    }
  });
  auto setRunning = [&](zelkor::ui::Application* app) {
    const std::lock_guard lock(runningLock);
    running = app;
    if (app != nullptr && endedBySignal != 0) app->terminate();
  };

  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::cout << "zelkor " << ZELKOR_VERSION << '\n';
    return 0;
  }

  std::unique_ptr<zelkor::platform::Platform> machine;
  std::unique_ptr<zelkor::ui::Application> app;
  try {
    machine = zelkor::app::ChooseMachine(std::getenv("ZELKOR_SIM"), arguments);
    app = std::make_unique<zelkor::ui::Application>(
        zelkor::ui::setupFromEnvironment(machine->clock()));
  } catch (const std::exception& error) {
    std::cerr << "zelkor: " << error.what() << '\n';
    return kCannotStart;
  }

  zelkor::ui::Transcript& transcript = app->transcript();
  machine->systemFacts().setRestartObserver(
      [&transcript](bool accepted) { transcript.restart(true, accepted); });
  machine->shutdownInhibitor().setObserver([&transcript](zelkor::platform::InhibitorEvent event) {
    switch (event) {
      case zelkor::platform::InhibitorEvent::Taken:
        transcript.inhibit("taken", zelkor::platform::kInhibitWhat, zelkor::platform::kInhibitMode);
        break;
      case zelkor::platform::InhibitorEvent::Unavailable:
        transcript.inhibit("unavailable");
        break;
      case zelkor::platform::InhibitorEvent::Released:
        transcript.inhibit("released");
        break;
    }
  });

  setRunning(app.get());
  app->setTitle("Zelkor");
  int exitCode = kCannotStart;
  try {
    auto& mainWindow =
        app->createForm<zelkor::app::TZelkorMain>(*machine, zelkor::image::EmbeddedStampedArea(),
                                                  zelkor::image::ProcessSettings(), arguments);
    app->run();
    exitCode = mainWindow.ExitCode;
  } catch (...) {
    // Anything that escapes start-up is shown with the standard exception display.
    app->handleException(std::current_exception());
  }
  // The shell's convention for a program ended by a signal.
  if (endedBySignal != 0) exitCode = 128 + endedBySignal;
  transcript.exit(exitCode);
  setRunning(nullptr);
  return exitCode;
}
