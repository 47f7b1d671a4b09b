/*
 * Checks how machine files load: the annotated example, the defaults that its comments name, the
 * facts that reach the platform services, and the error messages. The fixture writes each test's
 * text to a temporary file named after the running test and passes it to LoadMachineFile or
 * LoadSimulatedMachine. ErrorOf turns a MachineFileError into its message and yields "no error"
 * when loading succeeds. The defaults test edits the example one line at a time and compares the
 * configurations it loads, so MachineConfig must support ==.
 */
#include "sim/machine_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "sim/simulated_machine.h"

namespace zelkor::sim {
namespace {

class MachineFileTest : public ::testing::Test {
 protected:
  // A later call in the same test reuses the name and replaces the text. The error loop relies on
  // each load reading its file at once.
  std::filesystem::path Write(const std::string& text) {
    const auto file =
        std::filesystem::path(::testing::TempDir()) /
        (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".toml");
    std::ofstream(file) << text;
    return file;
  }
  // The message of the error that loading `text` raises.
  std::string ErrorOf(const std::string& text) {
    try {
      LoadMachineFile(Write(text));
    } catch (const MachineFileError& error) {
      return error.what();
    }
    return "no error";
  }
};

TEST_F(MachineFileTest, TheAnnotatedExampleSetsEveryFact) {
  // The path is relative, so the test must run from the directory that holds examples/.
  const MachineConfig config = LoadMachineFile("examples/machines/desktop.toml");
  EXPECT_EQ(config.name, "Desktop PC");
  EXPECT_EQ(config.os.family, platform::OsFamily::WinNT);
  EXPECT_TRUE(config.user.administrator);
  EXPECT_EQ(config.power.status.batteryFlag, platform::PowerStatus::kNoBattery);
  EXPECT_EQ(config.store.systemDirectory, "C:\\WINDOWS\\system32");
}

// The example tells, for every key, what a missing key means: "(required)", or "(default X)"
// with X a TOML value, or "(default: words)". Leaving a key out of the example gives the same
// machine as setting it to the value its comment names, and leaving a required key out is an
// error.
TEST_F(MachineFileTest, TheAnnotatedExampleGivesEveryKeysDefault) {
  std::vector<std::string> lines;
  std::ifstream in("examples/machines/desktop.toml");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  const auto load = [&](std::vector<std::string> text, const std::string& name) {
    std::string joined;
    for (const std::string& line : text) joined += line + "\n";
    const auto file = std::filesystem::path(::testing::TempDir()) / ("defaults-" + name + ".toml");
    std::ofstream(file) << joined;
    return LoadMachineFile(file);
  };

  // keyLine takes both "key = value" and "# key = value", and group 1 marks a commented-out key.
  // continuation takes lines that, after an optional # and blanks, hold another # comment, such as
  // "    # more words". A key's comment may therefore run over several lines.
  const std::regex keyLine(R"(^(# )?([a-z_]+) = .*)");
  const std::regex continuation(R"(^#?\s+#(.*))");
  std::set<std::string> compared;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    if (!std::regex_match(lines[i], match, keyLine)) continue;
    const bool commentedOut = match[1].matched;
    const std::string key = match[2];
    const std::string& line = lines[i];
    // For a commented-out line the search starts past its leading "# ", so that mark is not taken
    // as the start of the comment.
    const std::size_t hash = line.find(" #", commentedOut ? 2 : 0);
    std::string comment = hash == std::string::npos ? "" : line.substr(hash + 2);
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      std::smatch more;
      if (!std::regex_match(lines[j], more, continuation)) break;
      comment.append(" ").append(more[1].first, more[1].second);
    }
    SCOPED_TRACE(line);
    // Both marks are searched in the joined comment. A commented-out key must still document one
    // of them, but only active keys are loaded.
    const std::size_t required = comment.find("(required");
    const std::size_t given = comment.find("(default");
    ASSERT_TRUE(required != std::string::npos || given != std::string::npos)
        << key << " says neither its default nor that it is required";
    if (commentedOut) continue;

    std::vector<std::string> without = lines;
    without.erase(without.begin() + std::ptrdiff_t(i));
    if (required != std::string::npos) {
      EXPECT_THROW(load(without, key), MachineFileError) << key;
      continue;
    }
    // Skips "(default", which is 8 characters. From "(default 1.0)" the value is " 1.0", cut at
    // ')' or ": ", so the line becomes "clock_scale = 1.0". "(default: words)" leaves ":" first
    // and is skipped.
    std::string value = comment.substr(given + 8);
    if (value.starts_with(":")) continue;  // a default in words, not a value
    value = value.substr(0, std::min(value.find(')'), value.find(": ")));
    std::vector<std::string> withDefault = lines;
    withDefault[i] = key;
    withDefault[i].append(" =").append(value);
    // The file without the key and the file with its stated default must load to equal
    // configurations. Each of the two uses its own file name.
    EXPECT_TRUE(load(without, key + "-missing") == load(withDefault, key + "-default"))
        << key << " left out is not " << key << " =" << value;
    compared.insert(key);
  }
  // Guards the parse: if the regexes matched nothing, the loop would pass vacuously, so these two
  // keys must have been compared.
  EXPECT_TRUE(compared.contains("operator_takes_disc"));
  EXPECT_TRUE(compared.contains("clock_scale"));
}

TEST_F(MachineFileTest, FactsReachThePlatformServices) {
  auto machine = LoadSimulatedMachine(Write(R"(
[machine]
clock_scale = 1000.0
performance_counter = false
[os]
family = "9x"
[power]
ac = "offline"
battery = "critical"
percent = 3
[[store.registry]]
key = 'SOFTWARE\Vendor'
name = "Count"
number = 7
)"));
  EXPECT_EQ(machine->systemFacts().family(), platform::OsFamily::Win9x);
  EXPECT_FALSE(machine->clock().hasPerformanceCounter());
  const auto power = machine->power().query();
  ASSERT_TRUE(power);
  EXPECT_EQ(power->acLineStatus, platform::PowerStatus::kAcOffline);
  EXPECT_EQ(power->batteryFlag, platform::PowerStatus::kBatteryCritical);
  // The lookup ignores letter case in both the key path and the value name.
  EXPECT_EQ(machine->store().readValue("software\\VENDOR", "count"),
            platform::RegistryValue(std::uint32_t{7}));
}

TEST_F(MachineFileTest, ErrorsNameTheFileLineAndKey) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"[os]\nfamily = \"nt\"\nfamly = \"9x\"\n", "line 3: unknown key \"os.famly\""},
      {"[os]\nwow64 = 1\n", "line 2: key \"os.wow64\" must be true or false"},
      {"[os]\nfamily = \"xp\"\n", "line 2: key \"os.family\" must be one of \"nt\", \"9x\""},
      {"[power]\npercent = 101\n", "line 2: key \"power.percent\" must lie between 0 and 100"},
      {"[machine]\nclock_scale = 0\n", "key \"machine.clock_scale\" must lie between"},
      {"[drives]\n", "line 1: unknown key \"drives\""},
      {"[os\nfamily = \"nt\"\n", "line 1:"},
      // A header or key that starts with no key character: an error of its line, never an
      // assertion inside the TOML reader.
      {"[os]\n[[$", "line 2:"},
      {"[$]\n", "line 1:"},
      // Characters the TOML reader's blank test misjudges: refused by line, wherever they stand.
      {"[os]\nfamily = \"nt\"\u0253\n", "line 2: the character U+0253 cannot be read"},
      {"[os]\nfamily = \"\"\"\\\n  \u00e9\"\"\"\n", "line 3: the character U+00E9"},
      {"[[store.registry]]\nkey = 'A'\nname = \"x\"\n",
       "table \"store.registry[0]\" needs exactly one of \"text\" and \"number\""},
      {"[[drive]]\nroot = 'D:'\ndevice_id = 'X'\n[[drive]]\nroot = 'E:'\ndevice_id = 'X'\n",
       "line 6: key \"drive[1].device_id\" repeats the device id \"X\""},
      {"[[ports.controller]]\nbase = 0xE800\ninstance_id = 'A'\n"
       "[[ports.controller]]\nbase = 0xE000\ninstance_id = 'a'\n",
       "key \"ports.controller[1].instance_id\" names another controller"},
      {"[[drive]]\nroot = 'D:'\n[[drive.fault]]\nkind = \"power_cut\"\nafter = 3\n"
       "during_erase = true\n",
       "needs exactly one of \"after\", \"after_bytes\" and \"during_erase\""},
  };
  // Every message must name the machine file as well as contain its case's line and key text.
  for (const Case& c : cases) {
    const std::string message = ErrorOf(c.text);
    EXPECT_NE(message.find("machine file "), std::string::npos) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.text << " gave: " << message;
  }
}

TEST_F(MachineFileTest, AMissingFileIsAClearError) {
  try {
    LoadMachineFile("no/such/machine.toml");
    FAIL() << "no error";
  } catch (const MachineFileError& error) {
    // The message must contain the path exactly as given.
    EXPECT_NE(std::string(error.what()).find("no/such/machine.toml"), std::string::npos);
  }
}

}  // namespace
}  // namespace zelkor::sim
