// On Linux a run-once entry is an autostart entry of the desktop user; the run it starts removes
// it before anything else, as the system removes a run-once value before running it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/run_once_entries.h"
#include "tests/scenarios/scenario_support.h"

namespace zelkor::testing {
namespace {

namespace fs = std::filesystem;

TEST(RunOnceOnLinux, TheRunAnEntryStartsRemovesItAndNoOther) {
  ZELKOR_LINUX_ONLY("Windows removes a run-once value itself");
  const fs::path home = ScenarioFolder() / "run-once-home";
  fs::remove_all(home);
  const platform::AutostartPlace place{home / ".config" / "autostart", {}, {}};
  const fs::path program = fs::canonical(ZELKOR_EXECUTABLE);
  // Built with append: GCC 12 warns falsely about operator+ on these strings.
  auto command = [&](const char* arguments) {
    return std::string("\"").append(program.string()).append("\" ").append(arguments);
  };
  ASSERT_TRUE(platform::WriteRunOnceEntry(place, "OVFWUpdate", command("/OVCHECK 0 ZA36")));
  ASSERT_TRUE(platform::WriteRunOnceEntry(place, "Other", command("/OVCHECK 1 ZA36")));

  RunOptions options;
  options.executable = program;
  options.arguments = {"/OVCHECK", "0", "ZA36"};
  options.environment = {{"HOME", home.string()},
                         {"XDG_CONFIG_HOME", (home / ".config").string()},
                         {"XDG_STATE_HOME", (home / ".local" / "state").string()},
                         {"XDG_DATA_HOME", (home / ".local" / "share").string()}};
  const ProgramRun run = RunZelkor(options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_FALSE(fs::exists(place.folder / "zelkor-runonce-OVFWUpdate.desktop")) << run.errors;
  EXPECT_TRUE(fs::exists(place.folder / "zelkor-runonce-Other.desktop"));
}

}  // namespace
}  // namespace zelkor::testing
