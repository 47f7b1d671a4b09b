// Which front end the environment gets: the desktop one wherever a display is reachable and
// text was not asked for; the text one otherwise, with a note when the desktop was asked for.
#include <gtest/gtest.h>

#include <sstream>

#include "ui/environment.h"

namespace zelkor::ui {
namespace {

class FakeDesktop : public FrontEnd {
 public:
  std::string_view name() const override { return "gui"; }
  void wait(std::optional<std::chrono::steady_clock::time_point>) override {}
  void wake() override {}
  bool canAskUser() const override { return true; }
};

bool displayOpens = true;

std::unique_ptr<FrontEnd> OpenFake(std::ostream& notes) {
  if (displayOpens) return std::make_unique<FakeDesktop>();
  notes << "cannot open the display\n";
  return nullptr;
}

TEST(FrontEndChoice, DesktopWhereADisplayIsReachableUnlessTextIsAskedFor) {
  registerDesktopFrontEnd(&OpenFake);
  struct Case {
    std::string ui;
    bool display;
    bool opens;
    std::string_view chosen;
    bool noted;
  };
  const Case cases[] = {
      {"", true, true, "gui", false},      {"gui", true, true, "gui", false},
      {"", false, true, "text", false},    {"gui", false, true, "text", true},
      {"text", true, true, "text", false}, {"gui", true, false, "text", true},
      {"", true, false, "text", true},     {"curses", true, true, "gui", true},
  };
  for (const Case& c : cases) {
    displayOpens = c.opens;
    UiEnvironment env;
    env.ui = c.ui;
    env.displayReachable = c.display;
    std::ostringstream notes;
    const auto frontEnd = makeFrontEnd(env, notes);
    EXPECT_EQ(frontEnd->name(), c.chosen) << "ZELKOR_UI=" << c.ui << " display " << c.display;
    EXPECT_EQ(!notes.str().empty(), c.noted) << "ZELKOR_UI=" << c.ui << ": " << notes.str();
  }
}

}  // namespace
}  // namespace zelkor::ui
