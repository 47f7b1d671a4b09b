#pragma once
// A desktop of the tests' own: an X server in memory (Xvfb) with a window manager when one is
// installed, the program running on it as a person would run it, and the means to look at it:
// which windows are mapped, keys pressed into a window, screenshots saved as PNG. When the tests
// run the Windows build's zelkor.exe (OnWine()), the desktop also has a Wine prefix of its own,
// so its Wine server, its desktop process and its windows live and end with this X server.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/json.h"

namespace zelkor::testing {

struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;  // the client area on the screen
};

class VirtualDesktop {
 public:
  // Starts the server; null with the reason in `whyNot` when Xvfb cannot run here.
  static std::unique_ptr<VirtualDesktop> start(std::string& whyNot);
  ~VirtualDesktop();
  VirtualDesktop(const VirtualDesktop&) = delete;
  VirtualDesktop& operator=(const VirtualDesktop&) = delete;

  // ":N", for DISPLAY.
  std::string display() const { return std::string(":").append(std::to_string(number_)); }
  // Runs a shell command on this desktop and gives its standard output.
  std::string run(const std::string& command) const;
  // The id of the mapped window titled exactly `title`, waiting for it; empty when none came.
  std::string waitForWindow(const std::string& title,
                            std::chrono::seconds limit = std::chrono::seconds(60)) const;
  bool windowShown(const std::string& title) const;
  WindowPlace place(const std::string& window) const;
  // Gives the window the keyboard and types `keys` (xdotool key names, separated by blanks).
  void press(const std::string& window, const std::string& keys) const;
  // Saves the whole screen as `name`.png in the shots folder (its sub-folder wine/ for the
  // Windows build) and returns the file.
  std::filesystem::path screenshot(const std::string& name) const;
  // The Wine prefix of this desktop; empty when the tests run the Linux program.
  const std::filesystem::path& winePrefix() const { return winePrefix_; }

 private:
  VirtualDesktop() = default;
  int number_ = -1;
  std::filesystem::path winePrefix_;
  std::filesystem::path windowManagerConfig_;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
};

// How many different colours a rectangle of a picture has: a window that drew nothing has one
// or two.
int DistinctColours(const std::filesystem::path& png, const WindowPlace& area);
// The share of dark pixels (text, lines) in a rectangle of a picture, 0..1.
double DarkShare(const std::filesystem::path& png, const WindowPlace& area);
// The share of a progress bar's filled pixels in a rectangle, 0..1: dark or strongly coloured
// ones, whatever colour the system fills its bars with (the desktop toolkit's dark blocks, the
// system's highlight colour in a native window).
double FilledShare(const std::filesystem::path& png, const WindowPlace& area);

// The folder the screenshots go to: gui-shots/ of the build, gui-shots/wine/ for zelkor.exe.
std::filesystem::path ShotsFolder();

// The zelkor program running on the virtual desktop with the desktop front end (the native
// windows of zelkor.exe under Wine, through a Windows parent that relays its whole exit code),
// its transcript read as it is written.
class DesktopRun {
 public:
  DesktopRun(const VirtualDesktop& desktop, const std::filesystem::path& program,
             const std::filesystem::path& machine, std::vector<std::string> answers = {},
             std::vector<std::string> arguments = {});
  ~DesktopRun();

  // The transcript so far.
  std::vector<Json> transcript() const;
  // Waits until an event satisfies `accept`; false when none came in time.
  bool waitForEvent(const std::function<bool(const Json&)>& accept,
                    std::chrono::seconds limit = std::chrono::seconds(60)) const;
  // Waits for the program to end; its exit code, or -1 when it did not end in time.
  int waitForExit(std::chrono::seconds limit = std::chrono::seconds(60));
  std::string errors() const;

 private:
  std::filesystem::path folder_;
  bool relayed_ = false;
  pid_t pid_ = -1;
  int exitCode_ = -1;
};

}  // namespace zelkor::testing
