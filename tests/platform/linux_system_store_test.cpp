/*
 * Checks LinuxSystemStore, which keeps registry-style keys and values under a state folder. Values
 * must survive a new store opened on the same folders. A RunOnce value also becomes one desktop
 * autostart entry, written through pkexec, replaced on each write and deleted with the value. Also
 * checks the run_once_entries helpers that remove the entries matching the current run and split a
 * command line into program and arguments.
 */
#include "platform/linux/linux_system_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/linux/run_once_entries.h"

namespace zelkor::platform {
namespace {

namespace fs = std::filesystem;

// Removes the folder but does not recreate it, so the store has to create its own folders.
fs::path Fresh(const std::string& name) {
  const auto folder = fs::path(::testing::TempDir()) / name;
  fs::remove_all(folder);
  return folder;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LinuxSystemStore, RegistrySurvivesARestartOfTheProgram) {
  const auto folder = Fresh("zelkor-linux-store");
  // Only the autostart folder is set; the other two members stay empty.
  const AutostartPlace autostart{folder / "autostart", {}, {}};
  {
    // The first store lives in its own scope and is destroyed before the second opens, so the
    // values can only come from what it left on disk.
    LinuxSystemStore store(folder / "state", folder / "data", autostart);
    ASSERT_TRUE(store.createKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"));
    // The value name holds a backslash, a newline and '=', and the data holds '=' too; all of them
    // must come back unchanged.
    ASSERT_TRUE(store.writeValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                 "Name=With\\Odd\nChars", std::string("/usr/bin/x /A 1 = 2")));
    ASSERT_TRUE(store.createKey("SYSTEM\\S"));
    ASSERT_TRUE(store.writeValue("SYSTEM\\S", "Start", std::uint32_t{2}));
  }
  LinuxSystemStore again(folder / "state", folder / "data", autostart);
  // Key path and value name are written in mixed case and read back in lower case, so the lookup
  // ignores case in both.
  EXPECT_EQ(again.readValue("software\\microsoft\\windows\\currentversion\\runonce",
                            "name=with\\odd\nchars"),
            RegistryValue(std::string("/usr/bin/x /A 1 = 2")));
  EXPECT_EQ(again.readValue("SYSTEM\\S", "Start"), RegistryValue(std::uint32_t{2}));
  EXPECT_FALSE(again.serviceManagerAvailable());
}

// A run-once value is an autostart entry too: written once however often the value is
// written, its program quoted for the desktop and run through the privilege prompt, and gone
// when the value is deleted or when the run it names starts.
TEST(LinuxSystemStore, RunOnceValuesAreAutostartEntriesThatTheirRunRemoves) {
  const auto folder = Fresh("zelkor-linux-run-once");
  const AutostartPlace autostart{folder / "home" / ".config" / "autostart", {}, {}};
  LinuxSystemStore store(folder / "state", folder / "data", autostart);
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  const std::string command = "\"/opt/my tools/zelkor $HOME\" /OVCHECK 0 ZA36";
  ASSERT_TRUE(store.createKey(key));
  // The same value is written three times; this must still leave a single entry.
  for (int second = 0; second < 3; ++second) {
    ASSERT_TRUE(store.writeValue(key, "OVFWUpdate", command));
  }
  std::vector<fs::path> entries;
  for (const auto& item : fs::directory_iterator(autostart.folder)) entries.push_back(item.path());
  ASSERT_EQ(entries.size(), 1u) << "written again, the entry is replaced";
  // The file name is the prefix zelkor-runonce- followed by the value name.
  EXPECT_EQ(entries[0].filename(), "zelkor-runonce-OVFWUpdate.desktop");
  const std::string entry = Read(entries[0]);
  // Every argument is quoted on its own, the program keeps its space inside one quoted part, and
  // its $ is escaped with a backslash that is itself doubled, as a quoted desktop-entry value
  // needs.
  EXPECT_NE(entry.find("\nExec=pkexec \"/opt/my tools/zelkor \\\\$HOME\" \"/OVCHECK\" \"0\" "
                       "\"ZA36\"\n"),
            std::string::npos)
      << entry;
  EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos) << entry;

  // Another run of the program leaves it; the run it names removes it.
  EXPECT_EQ(RemoveEntriesOfThisRun(autostart, "/opt/my tools/zelkor $HOME", {"/OVCHECK", "1"}), 0);
  EXPECT_TRUE(fs::exists(entries[0]));
  // Program and all three arguments match, so exactly one entry goes.
  EXPECT_EQ(
      RemoveEntriesOfThisRun(autostart, "/opt/my tools/zelkor $HOME", {"/OVCHECK", "0", "ZA36"}),
      1);
  EXPECT_FALSE(fs::exists(entries[0]));

  // Writing the value again recreates the entry; deleting the value must remove that entry as
  // well.
  ASSERT_TRUE(store.writeValue(key, "OVFWUpdate", command));
  ASSERT_TRUE(store.deleteValue(key, "OVFWUpdate"));
  EXPECT_TRUE(fs::is_empty(autostart.folder));
}

TEST(RunOnceEntries, CommandLinesSplitWithAQuotedProgram) {
  const struct {
    const char* line;
    std::vector<std::string> parts;
  } cases[] = {
      {"\"/opt/my tools/zelkor\" /OVCHECK 0 ZA36",
       {"/opt/my tools/zelkor", "/OVCHECK", "0", "ZA36"}},
      {"/usr/bin/zelkor  /OVCHECK 2  ZA36 ", {"/usr/bin/zelkor", "/OVCHECK", "2", "ZA36"}},
      {"\"/unclosed /OVCHECK", {}},
      {"", {}},
  };
  // A quoted program keeps its spaces; runs of spaces and trailing spaces between parts are
  // dropped. An unclosed quote or an empty line yields an empty list.
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.parts) << c.line;
}

}  // namespace
}  // namespace zelkor::platform
